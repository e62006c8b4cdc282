// Handles, selection, attributes and device capabilities.
#include "gdi_fixture.h"

namespace w16::test {
namespace {

// Calls the GDI API as a program would and checks what comes back: the previous object or value on
// success, the function's own failure value otherwise. The order of calls matters throughout,
// because an object cannot be deleted while a DC, or a state saved in a DC, still holds it. The
// tests share the session that the fixture starts, except the win.ini one, which starts its own
// because the file has to exist before the session does.
class DcTest : public GdiTest {};

TEST_F(DcTest, SelectObjectReturnsThePreviousObjectOfEachKind) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(dc);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    LOGFONT lf{};
    HFONT font = CreateFontIndirect(&lf);
    HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
    ASSERT_TRUE(pen && brush && font && bm);

    // A new DC holds the stock objects themselves, so the first selections hand back the very
    // handles GetStockObject gives.
    EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
    // Kept because putting it back is the way to get bm out of the DC again.
    HGDIOBJ first_bitmap = SelectObject(dc, bm);
    EXPECT_TRUE(first_bitmap);
    // This takes pen out, so it can be deleted further down; font stays selected for the DeleteDC
    // check.
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_PEN)), HGDIOBJ(pen));

    // Selected objects cannot be deleted; once put back they can.
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(bm));
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), HGDIOBJ(brush));
    EXPECT_EQ(SelectObject(dc, first_bitmap), HGDIOBJ(bm));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_TRUE(DeleteObject(pen));

    // Deleting the DC lets go of the font it held.
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(font));
}

TEST_F(DcTest, StaleAndWrongKindHandlesFail) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(0);
    ASSERT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(SelectObject(dc, brush));              // deleted
    EXPECT_FALSE(DeleteObject(brush));                  // twice
    // The same 16-bit value passed as another handle type must fail, so a lookup has to check the
    // kind of object and not just that the value is live. Below, a pen is passed as a DC for the
    // opposite case.
    EXPECT_FALSE(SelectObject(dc, HGDIOBJ(WORD(dc))));  // a DC is no GDI object
    EXPECT_FALSE(DeleteObject(HGDIOBJ(WORD(dc))));
    EXPECT_FALSE(SelectObject(HDC(WORD(GetStockObject(WHITE_PEN))), GetStockObject(BLACK_PEN)));
    // The checks with 0x7777 rely on that value naming nothing live in this session.
    EXPECT_FALSE(SelectObject(HDC(0x7777), GetStockObject(BLACK_PEN)));
    EXPECT_FALSE(CreateCompatibleDC(HDC(0x7777)));

    RECT rc{0, 0, 4, 4};
    EXPECT_FALSE(FillRect(dc, &rc, HBRUSH(0x7777)));
    EXPECT_FALSE(Rectangle(HDC(0x7777), 0, 0, 4, 4));
    EXPECT_FALSE(TextOut(HDC(0x7777), 0, 0, "a", 1));
    // Failure values differ by function: 0 for extents, modes and capabilities, but CLR_INVALID
    // for colours, where 0 would mean black.
    EXPECT_EQ(GetTextExtent(HDC(0x7777), "a", 1), 0u);
    EXPECT_EQ(SetTextColor(HDC(0x7777), 0), CLR_INVALID);
    EXPECT_EQ(SetBkMode(HDC(0x7777), OPAQUE), 0);
    EXPECT_EQ(GetDeviceCaps(HDC(0x7777), HORZRES), 0);
    EXPECT_EQ(GetPixel(HDC(0x7777), 0, 0), CLR_INVALID);
    EXPECT_FALSE(DrawIcon(dc, 0, 0, HICON(0x7777)));

    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));  // twice
    EXPECT_FALSE(SelectObject(dc, GetStockObject(BLACK_PEN)));
    EXPECT_FALSE(LineTo(dc, 1, 1));
}

TEST_F(DcTest, HandleValuesGoRoundTheWholeSpaceAndAFullTableRefusesMore) {
    // Made and deleted over and over, an object gets a new value each time until the values
    // come round; none of the old ones works any more.
    HBRUSH first = CreateSolidBrush(RGB(1, 1, 1));
    ASSERT_TRUE(first);
    ASSERT_TRUE(DeleteObject(first));
    std::vector<HBRUSH> seen;
    HBRUSH h = nullptr;
    // Handles have 16 bits, so 0x10000 rounds are enough to meet the first value again when values
    // are handed out in turn. Starting h as null keeps it different from first.
    for (int i = 0; i < 0x10000 && h != first; ++i) {
        h = CreateSolidBrush(RGB(2, 2, 2));
        ASSERT_TRUE(h) << i;
        // One value in 97 is kept, at most 676 of them, to be tried as stale handles afterwards.
        if (i % 97 == 0) seen.push_back(h);
        ASSERT_TRUE(DeleteObject(h));
    }
    EXPECT_EQ(h, first) << "the values did not come round";
    for (HBRUSH stale : seen) {
        LOGBRUSH lb{};
        EXPECT_EQ(GetObject(stale, sizeof lb, &lb), 0) << WORD(stale);
    }

    // Filled up, the table gives no more handles; one deleted makes room for one.
    std::vector<HBRUSH> all;
    // The loop stops at the first null handle, which is how a full table answers.
    for (HBRUSH b; (b = CreateSolidBrush(RGB(3, 3, 3)));) all.push_back(b);
    EXPECT_GT(all.size(), 0xF000u);
    ASSERT_TRUE(DeleteObject(all[all.size() / 2]));
    HBRUSH again = CreateSolidBrush(RGB(4, 4, 4));
    // With a single place free, the freed value has to come straight back. An old copy of the
    // handle now names the new brush, as the colour read below shows.
    EXPECT_EQ(again, all[all.size() / 2]);
    EXPECT_FALSE(CreateSolidBrush(RGB(5, 5, 5)));
    LOGBRUSH lb{};
    ASSERT_EQ(GetObject(again, sizeof lb, &lb), (INT)sizeof lb);
    EXPECT_EQ(lb.lbColor, RGB(4, 4, 4));
    // again has the same value as the middle entry of all, so this loop deletes it too.
    for (HBRUSH b : all) DeleteObject(b);
    EXPECT_TRUE(CreateSolidBrush(RGB(6, 6, 6)));
}

TEST_F(DcTest, ABitmapLivesInOneDcAtATimeAndOnlyInMemoryDcs) {
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(a, 2, 2);
    HGDIOBJ old_a = SelectObject(a, bm);
    ASSERT_TRUE(old_a);
    EXPECT_FALSE(SelectObject(b, bm));
    EXPECT_EQ(SelectObject(a, bm), HGDIOBJ(bm));  // selecting it again where it is: fine
    HDC scr = screen_dc();
    EXPECT_FALSE(SelectObject(scr, bm));
    EXPECT_TRUE(close_screen_dc(session_, scr));
    EXPECT_FALSE(close_screen_dc(session_, scr));  // released twice
    EXPECT_FALSE(DeleteDC(screen_dc()));           // screen DCs go back through the window manager
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(SelectObject(b, bm));  // free again once its DC is gone
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_TRUE(DeleteObject(bm));
    // More pixels than memory: no bitmap, as when Windows runs out of it.
    HDC c = CreateCompatibleDC(nullptr);
    // 32767 x 32767 is 1,073,676,289 pixels, or 4,294,705,156 bytes at 32 bits each. That is still
    // just below 2^32, so a check for unsigned 32-bit overflow alone would let it through.
    EXPECT_FALSE(CreateCompatibleBitmap(c, 32767, 32767));
    EXPECT_FALSE(CreateBitmap(32767, 32767, 1, 32, nullptr));
    EXPECT_TRUE(DeleteDC(c));
    EXPECT_FALSE(CreateCompatibleBitmap(HDC(0x7777), 4, 4));
}

TEST_F(DcTest, PensBrushesAndFontsMayBeInManyDcs) {
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_TRUE(SelectObject(a, brush));
    EXPECT_TRUE(SelectObject(b, brush));
    // Leaving one DC is not enough while another holds the brush, so the holders must be tracked
    // separately and not as a single selected flag.
    SelectObject(a, GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(DeleteObject(brush));  // still in b
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteDC(a));
}

TEST_F(DcTest, StockObjectsAreSharedAndNeverDeleted) {
    for (int i : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
                  WHITE_PEN, BLACK_PEN, NULL_PEN, OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT,
                  SYSTEM_FONT, DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT}) {
        HGDIOBJ h = GetStockObject(i);
        ASSERT_TRUE(h) << i;
        EXPECT_EQ(GetStockObject(i), h);
        // Deleting a stock object reports success but leaves it in place: the same index still
        // gives the same handle.
        EXPECT_TRUE(DeleteObject(h));
        EXPECT_EQ(GetStockObject(i), h);
    }
    // 9 is the gap between pens and fonts in the stock numbering; -1 and 17 lie just outside its
    // two ends.
    EXPECT_FALSE(GetStockObject(9));
    EXPECT_FALSE(GetStockObject(-1));
    EXPECT_FALSE(GetStockObject(17));
    LOGBRUSH lb{};
    ASSERT_EQ(GetObject(GetStockObject(LTGRAY_BRUSH), sizeof lb, &lb), (INT)sizeof lb);
    EXPECT_EQ(lb.lbColor, RGB(192, 192, 192));
    LOGFONT lf{};
    // 50 is the 16-bit LOGFONT: five 2-byte integers, eight single bytes and a 32-byte face name.
    // Written as a number it pins the layout, which sizeof would not.
    ASSERT_EQ(GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf), 50);
    EXPECT_STREQ(lf.lfFaceName, "System");
}

TEST_F(DcTest, AttributeSettersReturnThePreviousValue) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(SetTextColor(dc, 0x80000001), RGB(1, 2, 3));
    EXPECT_EQ(GetTextColor(dc), 0x80000001u);  // kept as given
    EXPECT_EQ(SetBkColor(dc, RGB(9, 9, 9)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkColor(dc, 0), RGB(9, 9, 9));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, 3), 0);  // no such mode: refused, nothing changes
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    EXPECT_EQ(SetROP2(dc, R2_XORPEN), R2_COPYPEN);
    // Refused like the unknown background mode; GetROP2 then shows that R2_XORPEN stayed in force.
    EXPECT_EQ(SetROP2(dc, 0), 0);
    EXPECT_EQ(GetROP2(dc), R2_XORPEN);
    EXPECT_EQ(MoveTo(dc, 3, 4), 0u);
    // The old position comes back packed, x in the low word and y in the high one: (3, 4) is
    // 0x00040003.
    EXPECT_EQ(MoveTo(dc, 5, 6), (DWORD)MAKELONG(3, 4));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DcTest, SaveDcAndRestoreDcBringBackAttributesAndObjects) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
    SelectObject(dc, brush);
    SetTextColor(dc, RGB(7, 7, 7));
    EXPECT_EQ(SaveDC(dc), 1);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SetTextColor(dc, RGB(8, 8, 8));
    // An empty rectangle leaves nothing to draw on, so SIMPLEREGION after the restore proves that
    // the clip came back as well.
    IntersectClipRect(dc, 0, 0, 0, 0);
    EXPECT_EQ(SaveDC(dc), 2);
    EXPECT_FALSE(DeleteObject(brush));  // a saved state still holds it
    EXPECT_FALSE(RestoreDC(dc, 3));
    // Negative levels count back from the newest state: with two saved, -2 means level 1.
    // Restoring it uses up both states, so RestoreDC(dc, 1) fails later.
    EXPECT_TRUE(RestoreDC(dc, -2));
    EXPECT_EQ(GetTextColor(dc), RGB(7, 7, 7));
    RECT clip{};
    EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), HGDIOBJ(brush));
    EXPECT_FALSE(RestoreDC(dc, 1));  // nothing saved any more
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DcTest, DeviceCapsDescribeTheScreen) {
    HDC dc = CreateCompatibleDC(nullptr);
    // The memory DC answers for the fixture's 16 x 12 screen, not for its own bitmap. ASPECTXY is
    // the diagonal of the other two aspects: the root of 36 x 36 + 36 x 36 is 50.9, rounded to 51.
    struct {
        int index, value;
    } caps[] = {{HORZRES, 16},    {VERTRES, 12},    {BITSPIXEL, 32}, {PLANES, 1},
                {LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {NUMCOLORS, -1}, {TECHNOLOGY, DT_RASDISPLAY},
                {ASPECTX, 36},    {ASPECTY, 36},    {ASPECTXY, 51}};
    for (auto c : caps) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.index;
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHBLT);
    DeleteDC(dc);
}

TEST_F(DcTest, SystemColoursFollowTheDefaultSchemeAndWinIni) {
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
    EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), RGB(0, 0, 128));
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), RGB(0, 128, 128));
    // An unknown index gives 0, the same value as black, so a caller cannot tell the two apart.
    EXPECT_EQ(GetSysColor(99), 0u);
    HBRUSH b = GetSysColorBrush(COLOR_BTNFACE);
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), b);
    // As with stock objects, the delete reports success and the brush survives it.
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), b);
}

TEST(SysColorsFromWinIni, ColorsSectionChangesTheScheme) {
    TestSession test([](SessionOptions& o) {
        o.screen_width = 8;
        o.screen_height = 8;
        std::filesystem::create_directories(o.root / "WINDOWS");
        std::FILE* f = std::fopen((o.root / "WINDOWS" / "win.ini").c_str(), "w");
        // A colour is three decimal numbers in the order red, green, blue. One unreadable entry
        // must not spoil the others in the section.
        std::fputs("[colors]\r\nWindow=1 2 3\r\nButtonFace=bad\r\n", f);
        std::fclose(f);
    });
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(1, 2, 3));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));  // unreadable: the default
}

}  // namespace
}  // namespace w16::test
