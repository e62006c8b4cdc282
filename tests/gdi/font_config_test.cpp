// The System face needs no font configuration: fontconfig is read only when a program asks for
// another face. Each test runs in a process of its own, so fontconfig starts unread.
#include <fstream>

#include "gdi_fixture.h"

namespace w16::test {
namespace {

// Whether fontconfig has read its configuration: it maps its font caches when it does.
bool font_configuration_read() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("fontconfig/") != std::string::npos &&
            line.find(".cache-") != std::string::npos)
            return true;
    }
    return false;
}

class FontConfigTest : public GdiTest {
  public:
    FontConfigTest() : GdiTest(16, 16) {}
};

TEST_F(FontConfigTest, TheSystemFaceIsDrawnWithoutReadingTheConfigurationAnotherFaceReadsIt) {
    if (!std::filesystem::exists("/usr/share/fonts/opentype/unifont/unifont_jp.otf") ||
        std::getenv("FONTCONFIG_FILE") || std::getenv("FONTCONFIG_PATH"))
        GTEST_SKIP() << "not Debian's fonts-unifont, or a font configuration of its own";
    ASSERT_FALSE(font_configuration_read()) << "read before the session made any font";
    HDC dc = screen_dc();
    ASSERT_TRUE(TextOut(dc, 0, 0, "A", 1));
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_NE(picture(), std::vector<std::string>(16, std::string(16, '#')));  // ink drawn
    EXPECT_FALSE(font_configuration_read());

    LOGFONT lf{};
    lf.lfHeight = 12;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT other = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, other);
    ASSERT_TRUE(TextOut(dc, 0, 0, "A", 1));
    EXPECT_TRUE(font_configuration_read());
    SelectObject(dc, old);
    DeleteObject(other);
    close_screen_dc(session_, dc);
}

}  // namespace
}  // namespace w16::test
