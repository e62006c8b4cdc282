// The KERNEL string functions and wsprintf.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "kernel/text.h"
#include "windows.h"

namespace {

TEST(StringsTest, LstrFunctionsTakeNullAsWindowsDoes) {
    EXPECT_EQ(lstrlen(nullptr), 0);
    EXPECT_EQ(lstrlen("abc"), 3);
    char buf[16] = "ab";
    EXPECT_EQ(lstrcat(buf, "cd"), buf);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(lstrcpy(buf, "xyz"), buf);
    EXPECT_STREQ(buf, "xyz");
    // A null source or destination makes the call return null, and buf must keep its text: it
    // still reads "xyz" below.
    EXPECT_EQ(lstrcpy(buf, nullptr), nullptr);
    EXPECT_EQ(lstrcat(nullptr, "a"), nullptr);
    EXPECT_STREQ(buf, "xyz");

    // The results are compared exactly, so a 2 where 1 is listed fails although its sign is right.
    struct Cmp {
        const char *a, *b;
        int cmp, cmpi;
    };
    // A null string ranks as an empty one. Bytes compare unsigned: 0xA0 is above 'a' (0x61), where
    // a signed char would be negative and sort below it.
    const Cmp cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "ABC", 1, 0},
        {"abc", "abd", -1, -1},
        {"ab", "abc", -1, -1},
        {nullptr, "", 0, 0},
        {nullptr, "a", -1, -1},
        {"Text color change for VORNALIS", "Text color change for VORNALIS", 0, 0},
        {"\x83\x61", "\x83\x41", 1, 1},  // two Shift-JIS characters, not one letter's cases
        {"\xA0", "a", 1, 1},
    };
    for (const Cmp& c : cases) {
        EXPECT_EQ(lstrcmp(c.a, c.b), c.cmp) << (c.a ? c.a : "NULL") << " / " << c.b;
        EXPECT_EQ(lstrcmpi(c.a, c.b), c.cmpi) << (c.a ? c.a : "NULL") << " / " << c.b;
    }
}

TEST(StringsTest, LeadBytesOfCodePage932) {
    for (int b = 0; b < 256; b++) {
        // 0xA0 to 0xDF, between the two ranges, are single-byte characters, so a range that runs
        // one too far fails.
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(IsDBCSLeadByte(BYTE(b)), lead ? TRUE : FALSE) << b;
    }
}

template <class... A>
std::string format(const char* fmt, A... args) {
    char buf[1100];
    // The filler exposes a missing terminator: strlen would count the z bytes too and differ from
    // the returned length.
    std::memset(buf, 'z', sizeof buf);
    INT n = wsprintf(buf, fmt, args...);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf)) << fmt;
    return buf;
}

// The kernel's own helpers for names: one case folding, and names matched against the
// zero-terminated strings the API passes.
TEST(StringsTest, NamesFoldAndMatchByteForByte) {
    // The flag turns double-byte characters on. Folding has to walk from the start of the name: in
    // 83 83 61 the second 83 is a trail byte, which leaves 61 a letter to fold.
    const w16::CodePage sjis{true}, ansi{false};
    const struct {
        const char* in;
        w16::CodePage cp;
        const char* folded;
    } folds[] = {
        {"memo.ini", sjis, "MEMO.INI"},
        {"a\x83\x61.", sjis, "A\x83\x61."},      // a trail byte is no letter
        {"\x83\x83\x61", sjis, "\x83\x83\x41"},  // a trail byte of a lead's value
        {"z\x83", sjis, "Z\x83"},                // a lone lead byte at the end
        {"a\x83\x61", ansi, "A\x83\x41"},        // no double-byte characters
    };
    for (const auto& f : folds) EXPECT_EQ(w16::fold_upper(f.in, f.cp), f.folded) << f.in;

    EXPECT_TRUE(w16::equals_zstring("", ""));
    EXPECT_TRUE(w16::equals_zstring("MemoRect", "MemoRect"));
    EXPECT_FALSE(w16::equals_zstring("MemoRect", "MemoRec"));
    EXPECT_FALSE(w16::equals_zstring("MemoRec", "MemoRect"));
    EXPECT_FALSE(w16::equals_zstring("MemoRect", "memorect"));
    EXPECT_FALSE(w16::equals_zstring("", "x"));
}

TEST(WsprintfTest, FormatsTheWindowsSubset) {
    INT minus_one = -1;
    WORD big = 65535;
    LONG l = -100000;
    DWORD d = 4000000000u;
    struct Case {
        std::string got, expect;
    };
    // Plain conversions keep 16 bits: 40000 - 65536 = -25536, and 0x12345 leaves 0x2345. The l
    // forms take 32, so 4000000000 prints whole. An unknown conversion such as %q loses only its
    // percent sign, and a percent sign that ends the format prints nothing.
    const Case cases[] = {
        {format("Memo%d", 7), "Memo7"},
        {format("%d|%i", minus_one, -32768), "-1|-32768"},
        {format("%d", 40000), "-25536"},  // an INT argument is 16 bits
        {format("%u|%u", big, minus_one), "65535|65535"},
        {format("%x|%X|%#x", 0xBEEF, 0xbeef, 255), "beef|BEEF|0xff"},
        {format("%x", 0x12345), "2345"},
        {format("%ld|%lu|%lx|%lX", l, d, d, 0xABCDEFl), "-100000|4000000000|ee6b2800|ABCDEF"},
        {format("[%5d][%-5d][%05d][%-05d]", 42, 42, -42, 42), "[   42][42   ][-0042][42   ]"},
        {format("[%3s][%-3s][%.2s][%5.1s]", "a", "b", "xyz", "pq"), "[  a][b  ][xy][    p]"},
        {format("%c%c", 'o', 'k'), "ok"},
        {format("%s", static_cast<const char*>(nullptr)), "(null)"},
        {format("100%% %q"), "100% q"},
        {format("%.3d", 5), "005"},
        {format("%02d/%02d", 3, 14), "03/14"},
        {format("%s", "\x83\x65\x83\x58\x83\x67"), "\x83\x65\x83\x58\x83\x67"},
        {format("%", 1), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expect);
}

TEST(WsprintfTest, OutputStopsAt1024Bytes) {
    std::string longer(2000, 'a');
    // The limit counts the terminator, which leaves 1023 characters, whether they come from an
    // argument, padding or the format itself. The width 99999999999 does not fit in 32 bits, so
    // reading it must not wrap round to a small number.
    EXPECT_EQ(format("%s", longer.c_str()).size(), 1023u);
    EXPECT_EQ(format("%2000d", 1).size(), 1023u);
    EXPECT_EQ(format("%99999999999d", 1).size(), 1023u);
    EXPECT_EQ(format(longer.c_str()).size(), 1023u);
    char out[8] = "keep";
    EXPECT_EQ(wsprintf(out, nullptr), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(wsprintf(nullptr, "x"), 0);
}

}  // namespace
