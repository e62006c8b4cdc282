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
Picture letter_a(char cell, char back) {
    Picture p;
    for (int y = 0; y < 16; ++y) {
        std::string row(12, back);
        for (int x = 1; x < 9; ++x) row[x] = cell;
        if (y >= 4 && y < 14) {
            for (int x = 0; x < 6; ++x) {
                if (kGlyphA[y - 4][x] == '#') row[2 + x] = '#';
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
    char face[32] = {};
    EXPECT_EQ(GetTextFace(dc_, sizeof face, face), 6);
    EXPECT_STREQ(face, "System");
    EXPECT_EQ(GetTextFace(dc_, 4, face), 3);
    EXPECT_STREQ(face, "Sys");
    EXPECT_EQ(GetTextFace(dc_, 0, nullptr), 7);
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
    EXPECT_EQ(GetTextExtent(dc_, "A", -1), 0u);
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

class Cp1252Text : public TextTest {
  protected:
    Cp1252Text() : TextTest("CP1252") {}
};

TEST_F(Cp1252Text, EveryByteIsOneCharacter) {
    EXPECT_EQ(LOWORD(GetTextExtent(dc_, "\x82\xa0\xe9", 3)), 24);
    TEXTMETRIC tm{};
    GetTextMetrics(dc_, &tm);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
}

}  // namespace
}  // namespace w16::test
