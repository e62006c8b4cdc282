// Pens, brushes, blits, icons and clipping, every pixel checked on small screens.
#include "gdi/icon_draw.h"
#include "gdi_fixture.h"
#include "user/icon.h"

namespace w16::test {
namespace {

using Picture = std::vector<std::string>;

// A COLORREF has red in its lowest byte, so kRed is 0x0000FF, while screen pixels have red on top,
// as the 0xFF0000 key for 'r' below shows. Mixing the two layouts would swap red and blue.
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);
const std::map<std::uint32_t, char> kNames = {
    {0xFF0000, 'r'}, {0x00FF00, 'g'}, {0x0000FF, 'b'}, {0x00FFFF, 'c'}, {0xFFFF00, 'y'}};

// An 8 x 6 screen with one DC open on the whole of it. The destructor closes whatever dc_ holds at
// the end, so a test that closes the DC itself has to put another open one in its place.
class SmallScreen : public GdiTest {
  protected:
    SmallScreen() : GdiTest(8, 6) { dc_ = screen_dc(); }
    ~SmallScreen() override { close_screen_dc(session_, dc_); }
    Picture pic() const { return picture(kNames); }
    HDC dc_;
};

// One Rectangle call on a black screen and the six rows of eight characters it must leave. The
// corners in rc go to the call as they stand, so they may be reversed, empty or far off the
// screen.
struct RectCase {
    const char* name;
    int pen_style, pen_width;  // pen_style -1: the stock white pen
    bool null_brush;
    RECT rc;
    Picture expected;
};

// Right and bottom are exclusive: {1, 1, 6, 5} covers columns 1 to 5 and rows 1 to 4. For the wide
// pen, {2, 1, 7, 6} puts the outline on columns 2 and 6 and rows 1 and 5; three pixels centred
// there cover one more on either side, which leaves just column 4 of row 3 for the brush. The
// inside-frame pen grows inwards instead: two pixels from each edge of columns 1 to 6 and rows 0
// to 5 leave columns 3 and 4 of rows 2 and 3.
const RectCase kRectCases[] = {
    {"pen on the outermost pixels, right and bottom left out",
     -1,
     1,
     false,
     {1, 1, 6, 5},
     {"........", ".#####..", ".#rrr#..", ".#rrr#..", ".#####..", "........"}},
    {"corners given the other way round",
     -1,
     1,
     false,
     {6, 5, 1, 1},
     {"........", ".#####..", ".#rrr#..", ".#rrr#..", ".#####..", "........"}},
    {"null pen: the fill is one pixel narrower and lower",
     PS_NULL,
     1,
     false,
     {1, 1, 6, 5},
     {"........", ".rrrr...", ".rrrr...", ".rrrr...", "........", "........"}},
    {"null brush: the outline alone",
     -1,
     1,
     true,
     {1, 1, 6, 5},
     {"........", ".#####..", ".#...#..", ".#...#..", ".#####..", "........"}},
    {"a wide pen is centred on the outline",
     PS_SOLID,
     3,
     false,
     {2, 1, 7, 6},
     {".ggggggg", ".ggggggg", ".ggggggg", ".gggrggg", ".ggggggg", ".ggggggg"}},
    {"an inside-frame pen stays inside",
     PS_INSIDEFRAME,
     2,
     false,
     {1, 0, 7, 6},
     {".gggggg.", ".gggggg.", ".ggrrgg.", ".ggrrgg.", ".gggggg.", ".gggggg."}},
    {"one pixel",
     -1,
     1,
     false,
     {2, 2, 3, 3},
     {"........", "........", "..#.....", "........", "........", "........"}},
    {"empty",
     -1,
     1,
     false,
     {2, 2, 2, 2},
     {"........", "........", "........", "........", "........", "........"}},
    {"huge, clipped to the screen",
     PS_NULL,
     1,
     false,
     {-32768, -32768, 32767, 32767},
     {"rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr"}},
};

TEST_F(SmallScreen, RectangleUsesThePenAndBrushWithWindowsExclusion) {
    for (const RectCase& c : kRectCases) {
        RECT all{0, 0, 8, 6};
        // Black again before each case, so that nothing from the case before shows in the picture.
        FillRect(dc_, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
        HPEN pen = c.pen_style < 0 ? HPEN(GetStockObject(WHITE_PEN))
                                   : CreatePen(c.pen_style, c.pen_width, kGreen);
        HBRUSH brush = c.null_brush ? HBRUSH(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(kRed);
        HGDIOBJ old_pen = SelectObject(dc_, pen);
        HGDIOBJ old_brush = SelectObject(dc_, brush);
        EXPECT_TRUE(Rectangle(dc_, c.rc.left, c.rc.top, c.rc.right, c.rc.bottom));
        EXPECT_EQ(pic(), c.expected) << c.name;
        // The old objects go back first, because a selected pen or brush cannot be deleted. Some
        // cases use stock objects, for which the deletes below change nothing.
        SelectObject(dc_, old_pen);
        SelectObject(dc_, old_brush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
}

TEST_F(SmallScreen, FillFrameAndInvertRect) {
    HBRUSH red = CreateSolidBrush(kRed);
    // The three rectangles overlap, so the picture depends on the order of the calls. Inverting
    // turns red to cyan, black to white, and the white frame to black where it lies inside c. The
    // empty one has its corners reversed, which FillRect takes as nothing to fill, whereas
    // Rectangle swaps them.
    RECT a{0, 0, 4, 3}, b{3, 2, 8, 6}, c{1, 1, 7, 5}, empty{5, 5, 2, 2};
    EXPECT_TRUE(FillRect(dc_, &a, red));
    EXPECT_TRUE(FrameRect(dc_, &b, HBRUSH(GetStockObject(WHITE_BRUSH))));
    EXPECT_TRUE(FillRect(dc_, &empty, red));  // nothing to fill
    InvertRect(dc_, &c);
    EXPECT_EQ(pic(),
              (Picture{"rrrr....", "rccc###.", "rcc....#", ".##.####", ".##.####", "...#####"}));
    RECT d{0, 0, 2, 2};
    // A small number in place of a brush handle means a system colour plus one; the one keeps
    // colour 0 from looking like a null handle. COLOR_WINDOW is 5, so 6 is passed.
    EXPECT_TRUE(FillRect(dc_, &d, HBRUSH(COLOR_WINDOW + 1)));  // a system colour as a brush
    EXPECT_EQ(GetPixel(dc_, 1, 1), RGB(255, 255, 255));
    DeleteObject(red);
}

TEST_F(SmallScreen, LinesLeaveOutTheirEndPoint) {
    SelectObject(dc_, GetStockObject(WHITE_PEN));
    MoveTo(dc_, 0, 0);
    EXPECT_TRUE(LineTo(dc_, 4, 0));
    // The end point is left undrawn, but it becomes the current position, so a following LineTo
    // starts by drawing it.
    EXPECT_EQ(GetCurrentPosition(dc_), (DWORD)MAKELONG(4, 0));
    MoveTo(dc_, 7, 1);
    LineTo(dc_, 7, 5);
    MoveTo(dc_, 0, 2);
    LineTo(dc_, 3, 5);
    // The corner (5, 3) is drawn because the second segment starts there; the last point, (3, 3),
    // stays black. A single point makes no line and is refused.
    POINT pts[] = {{5, 5}, {5, 3}, {3, 3}};
    EXPECT_TRUE(Polyline(dc_, pts, 3));
    EXPECT_FALSE(Polyline(dc_, pts, 1));
    EXPECT_EQ(pic(),
              (Picture{"####....", ".......#", "#......#", ".#..##.#", "..#..#.#", ".....#.."}));
}

TEST_F(SmallScreen, XorPenTwiceGivesBackThePicture) {
    RECT all{0, 0, 8, 6};
    HBRUSH blue = CreateSolidBrush(kBlue);
    FillRect(dc_, &all, blue);
    Picture before = pic();
    SetROP2(dc_, R2_XORPEN);
    SelectObject(dc_, GetStockObject(WHITE_PEN));
    SelectObject(dc_, GetStockObject(NULL_BRUSH));
    Rectangle(dc_, 1, 1, 5, 4);
    // White XOR blue is 0xFFFFFF ^ 0x0000FF = 0xFFFF00, yellow. The corners must be touched once
    // per call: a second touch would turn them back to blue and break this row.
    EXPECT_EQ(pic()[1], "byyyybbb");
    Rectangle(dc_, 1, 1, 5, 4);
    EXPECT_EQ(pic(), before);
    DeleteObject(blue);
}

TEST_F(SmallScreen, ClipRegionAndOriginLimitEveryDrawing) {
    ASSERT_TRUE(close_screen_dc(session_, dc_));
    Region clip(Box{1, 1, 3, 3});
    clip.unite(Box{5, 2, 7, 5});
    // The clip is in screen coordinates and the origin applies to drawing alone. The window handle
    // is just a number here, given back by screen_dc_owner; the fixture closes the new DC.
    dc_ = open_screen_dc(session_, HWND(7), POINT{2, 1}, clip);
    EXPECT_EQ(screen_dc_owner(session_, dc_), HWND(7));
    HBRUSH red = CreateSolidBrush(kRed);
    // With the origin added, 32767 becomes 32769, so the sum has to be made in more than 16 bits
    // or the rectangle would wrap round.
    RECT huge{-32768, -32768, 32767, 32767};
    EXPECT_TRUE(FillRect(dc_, &huge, red));
    EXPECT_EQ(pic(),
              (Picture{"........", ".rr.....", ".rr..rr.", ".....rr.", ".....rr.", "........"}));
    // Logical (0,0) is screen (2,1); pixels outside the clip are neither read nor written.
    EXPECT_EQ(SetPixel(dc_, 3, 2, kGreen), kGreen);
    EXPECT_EQ(GetPixel(dc_, 3, 2), kGreen);
    // Logical (1, 1) is screen (3, 2), in the gap between the two clip boxes; (-2, -1) below is
    // screen (0, 0).
    EXPECT_EQ(SetPixel(dc_, 1, 1, kGreen), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc_, -2, -1), CLR_INVALID);
    RECT box{};
    EXPECT_EQ(GetClipBox(dc_, &box), COMPLEXREGION);
    // The boxes together span {1, 1, 7, 5} on the screen; less the origin (2, 1) that is {-1, 0,
    // 5, 4}.
    EXPECT_EQ(box.left, -1);
    EXPECT_EQ(box.bottom, 4);
    // A clip rectangle of the program narrows it further, in logical coordinates.
    EXPECT_EQ(IntersectClipRect(dc_, -1, 0, 1, 1), SIMPLEREGION);
    HBRUSH white = HBRUSH(GetStockObject(WHITE_BRUSH));
    FillRect(dc_, &huge, white);
    EXPECT_EQ(pic()[1], ".##.....");
    EXPECT_EQ(pic()[2], ".rr..rr.");
    EXPECT_EQ(pic()[3], ".....gr.");
    // Null drops the program's own clip and leaves the one the DC was opened with, so the result
    // is two boxes again and not the whole screen.
    EXPECT_EQ(SelectClipRgn(dc_, nullptr), COMPLEXREGION);
    // On the screen this is {5, 2, 7, 4}, the upper two rows of the second box. They keep their
    // red and green pixels while the rest turns white.
    EXPECT_EQ(ExcludeClipRect(dc_, 3, 1, 5, 3), COMPLEXREGION);
    FillRect(dc_, &huge, white);
    EXPECT_EQ(pic(),
              (Picture{"........", ".##.....", ".##..rr.", ".....gr.", ".....##.", "........"}));
    DeleteObject(red);
}

TEST_F(SmallScreen, TakeDirtyReportsWhatWasDrawnOnTheScreenOnly) {
    // Throws away whatever was recorded before, so that the next call reports just the drawing
    // below.
    take_dirty(session_);
    SetPixel(dc_, 2, 3, kRed);
    RECT r{5, 0, 7, 2};
    FillRect(dc_, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
    HDC mem = CreateCompatibleDC(dc_);
    HBITMAP bm = CreateCompatibleBitmap(dc_, 8, 6);
    HGDIOBJ old = SelectObject(mem, bm);
    FillRect(mem, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
    Region d = take_dirty(session_);
    EXPECT_TRUE(d.contains(2, 3));
    EXPECT_TRUE(d.contains(6, 1));
    EXPECT_FALSE(d.contains(0, 0));
    // (4, 1) lies inside the bounding box of the two drawings but in neither of them, so the
    // report must be a region and not one enclosing rectangle.
    EXPECT_FALSE(d.contains(4, 1));
    EXPECT_TRUE(take_dirty(session_).empty());
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
}

TEST_F(SmallScreen, NewBitmapsAreBlackAndStretchBltTakesTheNearestPixel) {
    HDC mem = CreateCompatibleDC(dc_);
    HBITMAP bm = CreateCompatibleBitmap(dc_, 3, 2);
    HGDIOBJ old = SelectObject(mem, bm);
    EXPECT_EQ(GetPixel(mem, 2, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mem, 3, 0), CLR_INVALID);  // outside the bitmap
    SetPixel(mem, 0, 0, kRed);
    SetPixel(mem, 1, 0, kGreen);
    SetPixel(mem, 2, 0, kBlue);
    SetPixel(mem, 0, 1, RGB(255, 255, 255));
    // 3 x 2 to 6 x 4: each pixel doubled; then mirrored into the right half, 2 x 2 from 3 x 2.
    EXPECT_TRUE(StretchBlt(dc_, 0, 0, 6, 4, mem, 0, 0, 3, 2, SRCCOPY));
    // The negative width mirrors the picture: column 7 takes source column 0, red, and column 6
    // takes source column 2, blue. Two pixels from three sample at 0.75 and 2.25, so green in the
    // middle is skipped.
    EXPECT_TRUE(StretchBlt(dc_, 7, 4, -2, 2, mem, 0, 0, 3, 2, SRCCOPY));
    EXPECT_EQ(pic(),
              (Picture{"rrggbb..", "rrggbb..", "##......", "##......", "......br", ".......#"}));
    // BitBlt within the screen reads the source before it writes.
    EXPECT_TRUE(BitBlt(dc_, 1, 0, 6, 1, dc_, 0, 0, SRCCOPY));
    EXPECT_EQ(pic()[0], "rrrggbb.");
    // WHITENESS uses no source, so a null source DC is accepted; SRCCOPY below needs one and
    // fails.
    EXPECT_TRUE(BitBlt(dc_, 0, 5, 2, 1, nullptr, 0, 0, WHITENESS));
    EXPECT_FALSE(BitBlt(dc_, 0, 0, 2, 1, nullptr, 0, 0, SRCCOPY));  // no source
    EXPECT_FALSE(StretchBlt(dc_, 0, 0, 2, 1, HDC(0x7777), 0, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(pic()[5], "##.....#");
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
}

TEST_F(SmallScreen, PatBltUsesTheBrushAndRefusesSourceOperations) {
    HBRUSH red = CreateSolidBrush(kRed);
    SelectObject(dc_, red);
    EXPECT_TRUE(PatBlt(dc_, 0, 0, 4, 2, PATCOPY));
    // Covers columns 3 to 5 and rows 1 to 2: the starting corner (6, 3) itself is left out.
    EXPECT_TRUE(PatBlt(dc_, 6, 3, -3, -2, PATCOPY));  // negative extents go left and up
    // Red XOR red gives black in row 1, red XOR black gives red in row 2.
    EXPECT_TRUE(PatBlt(dc_, 1, 1, 2, 2, PATINVERT));
    EXPECT_TRUE(PatBlt(dc_, 0, 4, 2, 2, DSTINVERT));
    EXPECT_TRUE(PatBlt(dc_, 1, 5, 1, 1, BLACKNESS));
    EXPECT_FALSE(PatBlt(dc_, 0, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(pic(),
              (Picture{"rrrr....", "r..rrr..", ".rrrrr..", "........", "##......", "#......."}));
    SelectObject(dc_, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

TEST_F(SmallScreen, HatchedBrushesPaintTheirGapsOnlyWhenOpaque) {
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, kRed);
    ASSERT_TRUE(hatch);
    EXPECT_FALSE(CreateHatchBrush(9, kRed));
    SetBkColor(dc_, kBlue);
    RECT r{0, 0, 8, 6};
    // Transparent has to come first: once the opaque fill has painted the gaps blue, a transparent
    // one would leave them blue. Row 0 of the pattern meets just the upright line, at column 7.
    SetBkMode(dc_, TRANSPARENT);
    FillRect(dc_, &r, hatch);
    EXPECT_EQ(pic()[0], ".......r");
    SetBkMode(dc_, OPAQUE);
    FillRect(dc_, &r, hatch);
    EXPECT_EQ(pic()[0], "bbbbbbbr");
    DeleteObject(hatch);
}

TEST_F(SmallScreen, IconsDrawTheAndMaskThenTheXorColours) {
    RECT all{0, 0, 8, 6};
    HBRUSH blue = CreateSolidBrush(kBlue);
    FillRect(dc_, &all, blue);
    IconImage icon;
    icon.width = 4;
    icon.height = 2;
    // Per pixel: opaque red, opaque black, transparent, inverted (mask 1, colour white).
    icon.and_mask = {0, 0, 1, 1, 0, 0, 1, 1};
    icon.xor_color = {0xFF0000, 0, 0, 0xFFFFFF, 0xFF0000, 0, 0, 0xFFFFFF};
    EXPECT_TRUE(draw_icon_image(session_, dc_, 3, 1, icon));
    EXPECT_TRUE(draw_icon_image(session_, dc_, 6, 4, icon));  // partly off the screen
    EXPECT_EQ(pic(),
              (Picture{"bbbbbbbb", "bbbr.byb", "bbbr.byb", "bbbbbbbb", "bbbbbbr.", "bbbbbbr."}));
    // The same through an icon handle, made as a program makes one.
    const BYTE and_bits[] = {0x30, 0x00, 0x30, 0x00};  // 4 wide, 2 rows
    const BYTE xor_bits[] = {0x90, 0x0F, 0x90, 0x0F};  // red black, black white
    HICON h = CreateIcon(nullptr, 4, 2, 1, 4, and_bits, xor_bits);
    ASSERT_TRUE(h);
    FillRect(dc_, &all, blue);
    EXPECT_TRUE(DrawIcon(dc_, 3, 1, h));
    EXPECT_EQ(pic()[1], "bbbr.byb");
    EXPECT_TRUE(DestroyIcon(h));
    EXPECT_FALSE(DrawIcon(dc_, 3, 1, h));  // stale
    // Only the pixels that change anything are drawn, wherever they lie in the square: here
    // one red and one inverted pixel inside transparent margins, then an empty picture.
    FillRect(dc_, &all, blue);
    IconImage sparse;
    sparse.width = 6;
    sparse.height = 4;
    sparse.and_mask.assign(24, 1);
    sparse.xor_color.assign(24, 0);
    // Pixels are indexed as row x width + column. This is column 2 of row 1, which lands on screen
    // (3, 2) when drawn at (1, 1); the inverted one at column 4 of row 2 lands on (5, 3).
    sparse.and_mask[1 * 6 + 2] = 0;
    sparse.xor_color[1 * 6 + 2] = 0xFF0000;
    sparse.xor_color[2 * 6 + 4] = 0xFFFFFF;
    EXPECT_TRUE(draw_icon_image(session_, dc_, 1, 1, sparse));
    IconImage empty;
    empty.width = 6;
    empty.height = 4;
    empty.and_mask.assign(24, 1);
    empty.xor_color.assign(24, 0);
    EXPECT_TRUE(draw_icon_image(session_, dc_, 0, 0, empty));
    EXPECT_EQ(pic(),
              (Picture{"bbbbbbbb", "bbbbbbbb", "bbbrbbbb", "bbbbbybb", "bbbbbbbb", "bbbbbbbb"}));
    IconImage broken = icon;
    // Three mask entries are too few for 4 x 2 pixels, and the icon is refused instead of being
    // read past its end.
    broken.and_mask.resize(3);
    EXPECT_FALSE(draw_icon_image(session_, dc_, 0, 0, broken));
    DeleteObject(blue);
}

}  // namespace
}  // namespace w16::test
