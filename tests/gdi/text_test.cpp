// Text in the System face: metrics, extents of ASCII and Shift-JIS, pixels in both modes.
#include "gdi_fixture.h"

namespace w16::test {
namespace {

using Picture = std::vector<std::string>;

// The letter A of the System face, as Unifont draws it: 6 x 10 ink, one column in from the left
// of its 8-pixel cell, its top 10 pixels above the baseline at 14.
const char* const kGlyphA[10] = {"..##..", ".#..#.", ".#..#.", "#....#", "#....#",
                                 "######", "#....#", "#....#", "#....#", "#....#"};

class TextTest : public GdiTest {
  protected:
    explicit TextTest(std::string cp = "CP932") : GdiTest(12, 16, std::move(cp)) {
        dc_ = screen_dc();
    }
    ~TextTest() override { close_screen_dc(session_, dc_); }
    HDC dc_;
};

// The expected screen after "A" at x = 1: `cell` where the cell box is not ink, `back` elsewhere.
Picture letter_a(char cell, char back, int at = 1) {
    Picture p;
    for (int y = 0; y < 16; ++y) {
        std::string row(12, back);
        for (int x = at; x < at + 8; ++x) row[x] = cell;
        if (y >= 4 && y < 14) {
            for (int x = 0; x < 6; ++x) {
                if (kGlyphA[y - 4][x] == '#') row[at + 1 + x] = '#';
            }
        }
        p.push_back(row);
    }
    return p;
}

TEST_F(TextTest, OpaqueModeFillsTheCellBoxWithTheBackgroundColour) {
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkColor(dc_, RGB(255, 0, 0));
    EXPECT_TRUE(TextOut(dc_, 1, 0, "A", 1));
    EXPECT_EQ(picture({{0xFF0000, 'r'}}), letter_a('r', '.'));
}

TEST_F(TextTest, TransparentModeDrawsTheInkOnly) {
    RECT all{0, 0, 12, 16};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc_, &all, blue);
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkMode(dc_, TRANSPARENT);
    EXPECT_TRUE(TextOut(dc_, 1, 0, "A", 1));
    EXPECT_EQ(picture({{0x0000FF, 'b'}}), letter_a('b', 'b'));
    DeleteObject(blue);
}

TEST_F(TextTest, TextIsClippedAndNothingLandsOutsideTheClip) {
    ASSERT_TRUE(close_screen_dc(session_, dc_));
    dc_ = open_screen_dc(session_, nullptr, POINT{0, 0}, Region(Box{0, 0, 4, 8}));
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkColor(dc_, RGB(255, 0, 0));
    EXPECT_TRUE(TextOut(dc_, 1, 0, "A", 1));
    Picture want = letter_a('r', '.');
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 12; ++x) {
            if (x >= 4 || y >= 8) want[y][x] = '.';
        }
    }
    EXPECT_EQ(picture({{0xFF0000, 'r'}}), want);
    // Far outside: nothing drawn, and no failure.
    EXPECT_TRUE(TextOut(dc_, 30000, -30000, "AAAA", 4));
    EXPECT_TRUE(TextOut(dc_, -32768, 0, "AAAA", 4));
    EXPECT_EQ(picture({{0xFF0000, 'r'}}), want);
}

TEST_F(TextTest, SystemFontMetrics) {
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc_, &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent, 14);
    EXPECT_EQ(tm.tmDescent, 2);
    EXPECT_EQ(tm.tmInternalLeading, 0);
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    EXPECT_EQ(tm.tmMaxCharWidth, 16);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // fixed pitch
    char face[32] = {};
    EXPECT_EQ(GetTextFace(dc_, sizeof face, face), 6);
    EXPECT_STREQ(face, "System");
    EXPECT_EQ(GetTextFace(dc_, 4, face), 3);
    EXPECT_STREQ(face, "Sys");
    EXPECT_EQ(GetTextFace(dc_, 0, nullptr), 7);
}

// The default character is one of the font's own characters, and the one it shows for
// characters it lacks: a double-byte code that names no character draws the same pixels.
TEST_F(TextTest, TheDefaultCharacterIsACharacterOfTheFont) {
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc_, &tm));
    EXPECT_GE(tm.tmDefaultChar, tm.tmFirstChar);
    EXPECT_LE(tm.tmDefaultChar, tm.tmLastChar);
    const char def[] = {static_cast<char>(tm.tmDefaultChar), 'A'};
    const DWORD one = GetTextExtent(dc_, def, 1);
    EXPECT_GT(LOWORD(one), 0);
    EXPECT_EQ(LOWORD(GetTextExtent(dc_, def, 2)), LOWORD(one) + 8) << "no lead byte";
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkColor(dc_, RGB(255, 0, 0));
    TextOut(dc_, 0, 0, def, 1);
    const Picture shown = picture({{0xFF0000, 'r'}});
    RECT all{0, 0, 12, 16};
    FillRect(dc_, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    TextOut(dc_, 0, 0, "\x85\x40", 2);  // a code of the lead byte 0x85, which CP932 leaves empty
    EXPECT_EQ(picture({{0xFF0000, 'r'}}), shown);
}

struct ExtentCase {
    const char* name;
    const char* text;
    int count;
    int width;
};

TEST_F(TextTest, ExtentsOfAsciiAndShiftJis) {
    const ExtentCase cases[] = {
        {"empty", "", 0, 0},
        {"ASCII", "Memo 1", 6, 48},
        {"two kanji, four bytes", "\x8a\xbf\x8e\x9a", 4, 32},
        {"hiragana after ASCII", "A\x82\xa0", 3, 24},
        {"half-width katakana", "\xb1\xb2", 2, 16},
        {"lead byte at the end: one replacement glyph", "A\x82\xa0", 2, 16},
        {"lead byte before a byte that cannot trail it", "\x82 A", 3, 24},
    };
    for (const ExtentCase& c : cases) {
        DWORD e = GetTextExtent(dc_, c.text, static_cast<INT>(c.count));
        EXPECT_EQ(LOWORD(e), c.width) << c.name;
        EXPECT_EQ(HIWORD(e), 16) << c.name;
    }
    // Long plain text is measured in blocks: one control character (16 pixels wide in this
    // face) anywhere in it, at a block's edge or in the last partial block, still counts.
    for (size_t length : {16u, 17u, 40u}) {
        for (size_t at : {0u, 7u, 8u, 15u, 16u, 31u, 39u}) {
            if (at >= length) continue;
            for (char odd : {'\x7f', '\x1f', '\x01'}) {
                std::string text(length, 'm');
                text[at] = odd;
                EXPECT_EQ(LOWORD(GetTextExtent(dc_, text.data(), INT(length))), 8 * length + 8)
                    << "length " << length << " at " << at << " byte " << int(odd);
            }
        }
    }
    EXPECT_EQ(GetTextExtent(dc_, "A", -1), 0u);
    INT widths[3] = {};
    EXPECT_TRUE(GetCharWidth(dc_, 0x41, 0x43, widths));
    EXPECT_EQ(widths[0] + widths[1] + widths[2], 24);
    EXPECT_FALSE(GetCharWidth(dc_, 0x43, 0x41, widths));
    EXPECT_FALSE(TextOut(dc_, 0, 0, nullptr, 3));
    // Drawing a lone lead byte at the end reads nothing past it.
    char buf[2] = {'\x82', '\xa0'};
    EXPECT_TRUE(TextOut(dc_, 0, 0, buf, 1));
}

TEST_F(TextTest, FontsFollowTheLogfontHeightRuleAndStyle) {
    struct {
        const char* face;
        INT height;
        INT weight;
        int tm_height;
        int width_of_a;
    } cases[] = {
        {"System", 0, 0, 16, 8},        {"", 16, 0, 16, 8},        {"system", -16, 0, 16, 8},
        {"System", 12, 0, 16, 8},       {"System", 32, 0, 32, 16}, {"System", -40, 0, 32, 16},
        {"System", 16, FW_BOLD, 16, 9},
    };
    for (const auto& c : cases) {
        LOGFONT lf{};
        std::strcpy(lf.lfFaceName, c.face);
        lf.lfHeight = c.height;
        lf.lfWeight = c.weight;
        HFONT f = CreateFontIndirect(&lf);
        ASSERT_TRUE(f);
        HGDIOBJ old = SelectObject(dc_, f);
        TEXTMETRIC tm{};
        GetTextMetrics(dc_, &tm);
        EXPECT_EQ(tm.tmHeight, c.tm_height) << c.face << " " << c.height;
        EXPECT_EQ(LOWORD(GetTextExtent(dc_, "A", 1)), c.width_of_a) << c.face << " " << c.height;
        SelectObject(dc_, old);
        EXPECT_TRUE(DeleteObject(f));
    }
}

TEST_F(TextTest, UnknownFacesAndHugeHeightsStillGiveAFont) {
    LOGFONT lf{};
    std::memset(lf.lfFaceName, 'x', sizeof lf.lfFaceName);  // no terminating zero
    lf.lfHeight = 32767;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    HFONT f = CreateFontIndirect(&lf);
    ASSERT_TRUE(f);
    HGDIOBJ old = SelectObject(dc_, f);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc_, &tm));
    EXPECT_GT(tm.tmHeight, 0);
    EXPECT_LE(tm.tmHeight, 2 * 512);
    EXPECT_TRUE(TextOut(dc_, 0, 0, "A\x8a\xbf", 3));
    char face[32];
    EXPECT_GT(GetTextFace(dc_, sizeof face, face), 0);
    SelectObject(dc_, old);
    DeleteObject(f);
}

TEST_F(TextTest, FontsOfManySizesComeAndGo) {
    LOGFONT lf{};
    std::strcpy(lf.lfFaceName, "System");
    HFONT kept = nullptr;
    for (INT h = 1; h <= 300; h += 3) {
        lf.lfHeight = h;
        HFONT f = CreateFontIndirect(&lf);
        HGDIOBJ old = SelectObject(dc_, f);
        EXPECT_EQ(HIWORD(GetTextExtent(dc_, "A", 1)), std::max(16, h / 16 * 16)) << h;
        SelectObject(dc_, old);
        if (h == 1)
            kept = f;  // in use while the others come and go
        else
            DeleteObject(f);
    }
    SelectObject(dc_, kept);
    EXPECT_EQ(LOWORD(GetTextExtent(dc_, "AB", 2)), 16);
    SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(DeleteObject(kept));
}

TEST_F(TextTest, UnderlineDrawsBelowTheBaseline) {
    LOGFONT lf{};
    std::strcpy(lf.lfFaceName, "System");
    lf.lfUnderline = 1;
    HFONT f = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc_, f);
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkMode(dc_, TRANSPARENT);
    TextOut(dc_, 0, 0, " ", 1);
    Picture p = picture();
    EXPECT_EQ(p[15], "########....");
    EXPECT_EQ(p[14], "............");
    SelectObject(dc_, old);
    DeleteObject(f);
}

TEST_F(TextTest, ALoneLeadByteAtTheEndIsOneGlyphAndNothingPastItIsRead) {
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkMode(dc_, TRANSPARENT);
    auto draw = [&](const char* text, INT n) {
        RECT all{0, 0, 12, 16};
        FillRect(dc_, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
        TextOut(dc_, 0, 0, text, n);
        return picture();
    };
    // The same picture whether the byte after the lead byte is a trail byte left outside the
    // count or a blank that cannot trail it (and draws no ink).
    Picture lone = draw("A\x82\xa0", 2);
    EXPECT_EQ(lone, draw("A\x82 ", 3));
    EXPECT_NE(lone, draw("A\x82\xa0", 3));  // the whole character draws another glyph
    EXPECT_NE(lone, draw("A", 1));          // the replacement glyph has ink
}

TEST_F(TextTest, ExtTextOutOpaqueRectangleClippingAndSpacing) {
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkColor(dc_, RGB(255, 0, 0));
    SetBkMode(dc_, TRANSPARENT);
    RECT rc{0, 2, 5, 6};
    // ETO_OPAQUE fills the rectangle whatever the mode; ETO_CLIPPED keeps the ink inside it.
    EXPECT_TRUE(ExtTextOut(dc_, 1, 0, ETO_OPAQUE | ETO_CLIPPED, &rc, "A", 1, nullptr));
    Picture want = letter_a('.', '.');
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 12; ++x) {
            bool in = x < 5 && y >= 2 && y < 6;
            if (!in)
                want[y][x] = '.';
            else if (want[y][x] != '#')
                want[y][x] = 'r';
        }
    }
    EXPECT_EQ(picture({{0xFF0000, 'r'}}), want);
    // Spacing from the caller: one entry a byte, a double-byte character takes both.
    const INT dx[] = {3, 20, 1};
    SetBkMode(dc_, OPAQUE);
    RECT all{0, 0, 12, 16};
    FillRect(dc_, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    EXPECT_TRUE(ExtTextOut(dc_, 0, 0, 0, nullptr, "A\x8a\xbf", 3, dx));
    Picture p = picture({{0xFF0000, 'r'}});
    EXPECT_EQ(p[15], "rrrrrrrrrrrr");                // cells of 3 + 21 pixels, cut by the screen
    EXPECT_EQ(p[0].substr(0, 3), "rrr");             // no ink of the A on its top row
    EXPECT_NE(p[0].substr(3), std::string(9, 'r'));  // the kanji, 3 pixels in, has some
}

TEST_F(TextTest, AlignmentAndTheCurrentPosition) {
    SetBkColor(dc_, RGB(255, 0, 0));
    EXPECT_EQ(SetTextAlign(dc_, TA_RIGHT | TA_BOTTOM), TA_LEFT | TA_TOP);
    TextOut(dc_, 10, 16, "A", 1);  // cell from x 2 to 10, y 0 to 16
    Picture p = picture({{0xFF0000, 'r'}});
    EXPECT_EQ(p[0], "..rrrrrrrr..");
    SetTextAlign(dc_, TA_UPDATECP);
    MoveTo(dc_, 0, 0);
    TextOut(dc_, 99, 99, "AB", 2);  // drawn at the current position, which moves on
    EXPECT_EQ(GetCurrentPosition(dc_), (DWORD)MAKELONG(16, 0));
}

TEST_F(TextTest, DrawTextMeasuresLinesBreaksTabsAndPrefixes) {
    struct {
        const char* name;
        const char* text;
        UINT format;
        int width;  // of the rectangle given
        int right, bottom;
    } cases[] = {
        {"one line", "Memo", DT_SINGLELINE, 100, 32, 16},
        {"line ends", "a\r\nbb\ncc", 0, 100, 16, 48},
        {"word break at blanks", "one two three", DT_WORDBREAK, 64, 56, 32},
        {"a word wider than the rectangle stays whole", "abcdefghij", DT_WORDBREAK, 40, 80, 16},
        {"kanji break between characters", "\x8a\xbf\x8e\x9a\x8a\xbf\x8e\x9a", DT_WORDBREAK, 40, 32,
         32},
        {"prefix taken out", "&File", 0, 100, 32, 16},
        {"doubled prefix is one ampersand", "a&&b", 0, 100, 24, 16},
        {"no prefix", "&File", DT_NOPREFIX, 100, 40, 16},
        {"tabs to every eight characters", "a\tb", DT_EXPANDTABS, 100, 72, 16},
    };
    for (const auto& c : cases) {
        RECT rc{0, 0, static_cast<INT>(c.width), 0};
        EXPECT_EQ(DrawText(dc_, c.text, -1, &rc, c.format | DT_CALCRECT), c.bottom) << c.name;
        EXPECT_EQ(rc.right, c.right) << c.name;
        EXPECT_EQ(rc.bottom, c.bottom) << c.name;
    }
    RECT rc{0, 0, 10, 10};
    EXPECT_EQ(DrawText(HDC(0x7777), "a", 1, &rc, 0), 0);
    EXPECT_EQ(DrawText(dc_, nullptr, 3, &rc, 0), 0);
}

TEST_F(TextTest, DrawTextCentresAndUnderlinesThePrefixedCharacter) {
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkMode(dc_, TRANSPARENT);
    RECT rc{0, 0, 12, 16};
    EXPECT_EQ(DrawText(dc_, "&A", 2, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 16);
    Picture want = letter_a('.', '.', 2);
    want[15] = "..########..";
    EXPECT_EQ(picture(), want);
}

TEST_F(TextTest, FocusRectangleIsDottedAndGoesAwayTheSecondTime) {
    RECT rc{1, 1, 6, 4};
    DrawFocusRect(dc_, &rc);
    Picture p = picture();
    EXPECT_EQ(p[1].substr(0, 7), ".#.#.#.");
    EXPECT_EQ(p[2].substr(0, 7), ".......");
    EXPECT_EQ(p[3].substr(0, 7), ".#.#.#.");
    DrawFocusRect(dc_, &rc);
    EXPECT_EQ(picture(), Picture(16, std::string(12, '.')));
}

class Cp1252Text : public TextTest {
  protected:
    Cp1252Text() : TextTest("CP1252") {}
};

TEST_F(Cp1252Text, EveryByteIsOneCharacter) {
    EXPECT_EQ(LOWORD(GetTextExtent(dc_, "\x82\xa0\xe9", 3)), 24);
    TEXTMETRIC tm{};
    GetTextMetrics(dc_, &tm);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
    EXPECT_EQ(tm.tmDefaultChar, 0x81);  // the first byte of the code page that names nothing
}

// Text drawn through a clip must be exactly the text drawn without one, cut to the clip: the
// early rejections of text beside or beyond the clip never drop a pixel that should appear.
class ClippedText : public GdiTest {
  protected:
    ClippedText() : GdiTest(160, 40) {}
};

TEST_F(ClippedText, EqualsTheUnclippedTextCutToTheClip) {
    struct Font {
        int height;
        int weight;
        BYTE italic;
    };
    const Font fonts[] = {{0, 400, 0}, {-24, 700, 1}, {-12, 400, 1}};
    const char* texts[] = {"Memo A", "\x93\xfa\x96\x7b mixed",  // Shift-JIS, then ASCII
                           "tail\x81",                          // a lone lead byte
                           "AB"};
    const UINT aligns[] = {TA_LEFT | TA_TOP, TA_RIGHT | TA_BASELINE, TA_CENTER | TA_BOTTOM};
    const INT wide[] = {50, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};  // spacing beyond any glyph
    const Box clips[] = {{0, 0, 4, 40},    {30, 0, 31, 40}, {60, 10, 160, 12}, {100, 0, 160, 40},
                         {0, 20, 160, 40}, {58, 0, 62, 40}, {112, 0, 160, 40}, {0, 0, 160, 40}};
    const Surface& screen_pixels = screen(session_);
    int checked = 0;
    for (const Font& f : fonts) {
        LOGFONT lf{};
        lf.lfHeight = static_cast<INT>(f.height);
        lf.lfWeight = static_cast<INT>(f.weight);
        lf.lfItalic = f.italic;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        HFONT font = f.height ? CreateFontIndirect(&lf) : NULL;
        for (const char* text : texts) {
            const INT n = static_cast<INT>(std::strlen(text));
            for (UINT align : aligns) {
                for (const INT* dx : {static_cast<const INT*>(nullptr), wide}) {
                    auto draw = [&](const Box& clip) {
                        HDC all = screen_dc();
                        RECT r{0, 0, 160, 40};
                        FillRect(all, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
                        close_screen_dc(session_, all);
                        HDC dc = open_screen_dc(session_, nullptr, POINT{0, 0}, Region(clip));
                        if (font) SelectObject(dc, font);
                        SetTextAlign(dc, align);
                        SetTextColor(dc, RGB(255, 255, 255));
                        SetBkColor(dc, RGB(255, 0, 0));
                        SetBkMode(dc, dx ? TRANSPARENT : OPAQUE);
                        ExtTextOut(dc, 60, 20, 0, nullptr, text, static_cast<UINT>(n), dx);
                        close_screen_dc(session_, dc);
                        return std::vector<std::uint32_t>(screen_pixels.pixels().begin(),
                                                          screen_pixels.pixels().end());
                    };
                    const std::vector<std::uint32_t> whole = draw(Box{0, 0, 160, 40});
                    for (const Box& clip : clips) {
                        std::vector<std::uint32_t> want(whole.size(), 0);
                        for (int y = clip.top; y < clip.bottom; ++y) {
                            for (int x = clip.left; x < clip.right; ++x)
                                want[size_t(y) * 160 + size_t(x)] =
                                    whole[size_t(y) * 160 + size_t(x)];
                        }
                        ASSERT_EQ(draw(clip), want)
                            << "text \"" << text << "\" font " << f.height << " align " << align
                            << (dx ? " spaced" : "") << " clip " << clip.left << "," << clip.top
                            << "," << clip.right << "," << clip.bottom;
                        ++checked;
                    }
                }
            }
        }
        if (font) DeleteObject(font);
    }
    EXPECT_EQ(checked, 3 * 4 * 3 * 2 * 8);
}

}  // namespace
}  // namespace w16::test
