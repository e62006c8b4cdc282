// The session's code page as every family sees it: the kernel's lead bytes, GDI's decoding and
// the System font's character set all follow the one name of the options.
#include <gtest/gtest.h>

#include <string>

#include "kernel/code_page.h"
#include "kernel/state.h"
#include "test_session.h"
#include "windows.h"

namespace {

TEST(CodePage, EveryNameOfTheJapaneseCodePageIsJapaneseEverywhere) {
    struct Case {
        const char* name;
        bool japanese;
    };
    const Case cases[] = {
        {"CP932", true},     {"cp932", true},       {"932", true},   {"SJIS", true},
        {"Shift_JIS", true}, {"Windows-31J", true}, {"MS932", true}, {"CP1252", false},
    };
    for (const Case& c : cases) {
        w16::test::TestSession test([&](w16::SessionOptions& o) { o.code_page = c.name; });
        w16::AnsiCodePage& page = *test.session().kernel().code_page;
        EXPECT_EQ(IsDBCSLeadByte(0x82) != FALSE, c.japanese) << c.name;
        EXPECT_EQ(page.is_dbcs(), c.japanese) << c.name;
        HDC dc = GetDC(HWND());
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        ReleaseDC(HWND(), dc);
        EXPECT_EQ(tm.tmCharSet, c.japanese ? SHIFTJIS_CHARSET : ANSI_CHARSET) << c.name;
        // Hiragana A, U+3042, is 82 A0 in the Japanese code page and no character of CP1252.
        if (c.japanese) {
            EXPECT_EQ(page.to_utf8("\x82\xA0"), "\xE3\x81\x82") << c.name;
            EXPECT_EQ(page.from_utf8("\xE3\x81\x82"), "\x82\xA0") << c.name;
        } else {
            int dropped = 0;
            EXPECT_EQ(page.from_utf8("a\xE3\x81\x82", &dropped), "a") << c.name;
            EXPECT_EQ(dropped, 1) << c.name;
        }
    }
}

}  // namespace
