// The memo table through MEMO.INI: loading with gaps closed, saving under slot numbers, the
// leading-blank protection, round trips, and the rewrite that keeps key numbers equal to slots.
#include "store_fixture.h"

#include <algorithm>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace store_test {
namespace {

using Memos = StoreTest;

void SetMemo(INT s, const std::string& text, RECT rc = {0, 0, 0, 0}) {
    ASSERT_LT(text.size(), (size_t)MEMO_TEXT_LEN);
    std::memcpy(MemoTable.Text[s], text.c_str(), text.size() + 1);
    MemoTable.FreeRect[s] = rc;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Key(const char* stem, int n) {
    return stem + std::to_string(n);
}

TEST_F(Memos, LoadClosesGapsKeepingEachMemosOwnRectangle) {
    WriteIni(
        std::string("[MemoText]\r\nMemo9=nine\r\nMemo2=two\r\nMemo5=five\r\n"
                    "[MemoRect]\r\nMemoLeft2=1\r\nMemoTop2=2\r\nMemoRight2=3\r\nMemoBottom2=4\r\n"
                    "MemoLeft5=-12\r\nMemoTop5=-7\r\nMemoRight5=40\r\nMemoBottom5=16\r\n"
                    "MemoLeft9=100\r\nMemoBottom9=300\r\n"
                    "MemoLeft3=55\r\nMemoTop3=55\r\n") +  // a rectangle without its memo
        kFace);
    LoadProfile();
    EXPECT_EQ(Slot(0), "two");
    EXPECT_EQ(Slot(1), "five");
    EXPECT_EQ(Slot(2), "nine");
    EXPECT_TRUE(SameRect(MemoTable.FreeRect[0], RECT{1, 2, 3, 4}));
    EXPECT_TRUE(SameRect(MemoTable.FreeRect[1], RECT{-12, -7, 40, 16}));
    EXPECT_TRUE(SameRect(MemoTable.FreeRect[2], RECT{100, 0, 0, 300}));
    for (INT s = 3; s < MEMO_MAX; s++) {
        EXPECT_EQ(MemoTable.Text[s][0], 0) << s;
        EXPECT_TRUE(SameRect(MemoTable.FreeRect[s], RECT{0, 0, 0, 0})) << s;
    }
    for (INT s = 0; s < MEMO_MAX; s++) EXPECT_TRUE(SameRect(MemoTable.ListRect[s], RECT{}));
}

TEST_F(Memos, LoadTakesTextsByTheValueRules) {
    const std::string long_text(150, 'x');
    WriteIni(
        "[MemoText]\r\n"
        "Memo0=\r\n"              // present but empty: no memo
        "Memo1=first\r\n"         // so this lands in slot 0
        "Memo2=\xA0\xA0\xA0\r\n"  // only protected blanks: three blanks, a memo
        "Memo3=\xA0\xA0\xA0"
        "abc\r\n"                // three blanks and abc
        "Memo4=abc  \r\n"        // trailing blanks are lost to the file format
        "Memo5=a\xA0 b\xA0\r\n"  // 0xA0 after the first other byte stays
        "Memo6=" +
        long_text +
        "\r\n"                        // cut to 99 bytes
        "Memo7=\x82\xA0\x82\xA2\r\n"  // Shift-JIS bytes, never converted
        "Memo8=   \r\n"               // blanks only: empty after trimming
        "Memo9=" +
        std::string(98, 'y') + "\x82\xA0\r\n" +              // cut inside its last character
        "Memo10=" + std::string(97, 'z') + "\x82\xA0\r\n" +  // 99 bytes: whole
        "Memo11=q\x82\r\n"                                   // a lone lead byte at the end
        "Memo12=" +
        std::string(96, 'v') + "\x81\x81\x81\r\n" +  // a trail byte of a lead's value
        "Memo13=" + std::string(95, 'u') + "\x81\x81\x81\x81\r\n" +  // 99 bytes: whole
        "Memo14=\x83\x41" + std::string(8, 'a') + "\x83\r\n"  // an ASCII trail byte, then a run
        + std::string(kFace));
    LoadProfile();
    EXPECT_EQ(Slot(0), "first");
    EXPECT_EQ(Slot(1), "   ");
    EXPECT_EQ(Slot(2), "   abc");
    EXPECT_EQ(Slot(3), "abc");
    EXPECT_EQ(Slot(4), "a\xA0 b\xA0");
    EXPECT_EQ(Slot(5), std::string(99, 'x'));
    EXPECT_EQ(Slot(6), "\x82\xA0\x82\xA2");
    EXPECT_EQ(Slot(7), std::string(98, 'y'));
    EXPECT_EQ(Slot(8), std::string(97, 'z') + "\x82\xA0");
    EXPECT_EQ(Slot(9), "q");
    EXPECT_EQ(Slot(10), std::string(96, 'v') + "\x81\x81");
    EXPECT_EQ(Slot(11), std::string(95, 'u') + "\x81\x81\x81\x81");
    EXPECT_EQ(Slot(12), "\x83\x41" + std::string(8, 'a'));
    EXPECT_EQ(Slot(13), "");
}

TEST_F(Memos, SaveWritesUsedSlotsAndRemovesEveryOtherNumber) {
    WriteIni(
        "[MemoText]\r\nMemo1=stale\r\nMemo49=stale\r\nTitle=Mine\r\nTextRed=7\r\n"
        "[MemoRect]\r\nMemoLeft3=1\r\nMemoBottom30=2\r\n"
        "[Environ]\r\nButtonWidth=48\r\n[AddCmd]\r\nCmdLine0=x.exe\r\n");
    SetMemo(0, "zero", {-12, 5, 60, 21});
    SetMemo(4, "four");  // added in list placement: a free rectangle of zeros
    DisplaySettings.DspMode = DSP_ON2;
    DisplaySettings.SrtMode = SRT_OFF;
    DisplaySettings.PosMode = 3;
    DisplaySettings.CmpMode = 1;
    DisplaySettings.DspTime = 0;
    EXPECT_EQ(SaveProfile(), TRUE);

    EXPECT_EQ(Value("MemoText", "Memo0"), "zero");
    EXPECT_EQ(Value("MemoText", "Memo4"), "four");
    EXPECT_EQ(Value("MemoRect", "MemoLeft0"), "-12");
    EXPECT_EQ(Value("MemoRect", "MemoTop0"), "5");
    EXPECT_EQ(Value("MemoRect", "MemoRight0"), "60");
    EXPECT_EQ(Value("MemoRect", "MemoBottom0"), "21");
    for (const char* k : {"MemoLeft4", "MemoTop4", "MemoRight4", "MemoBottom4"})
        EXPECT_EQ(Value("MemoRect", k), "0") << k;
    for (int n = 0; n < MEMO_MAX; n++) {
        if (n == 0 || n == 4) continue;
        EXPECT_EQ(Value("MemoText", Key("Memo", n).c_str()), std::nullopt) << n;
        for (const char* stem : {"MemoLeft", "MemoTop", "MemoRight", "MemoBottom"})
            EXPECT_EQ(Value("MemoRect", Key(stem, n).c_str()), std::nullopt) << stem << n;
    }
    EXPECT_EQ(Value("MemoText", "DspMode"), "ON2");
    EXPECT_EQ(Value("MemoText", "SrtMode"), "OFF");
    EXPECT_EQ(Value("MemoText", "PosMode"), "3");
    EXPECT_EQ(Value("MemoText", "CmpMode"), "1");
    EXPECT_EQ(Value("MemoText", "DspTime"), "0");
    // Nothing else is written: what the person and the colour setter keep stays.
    EXPECT_EQ(Value("MemoText", "Title"), "Mine");
    EXPECT_EQ(Value("MemoText", "TextRed"), "7");
    EXPECT_EQ(Keys("Environ"), std::vector<std::string>{"ButtonWidth"});
    EXPECT_EQ(Keys("AddCmd"), std::vector<std::string>{"CmdLine0"});
    EXPECT_EQ(Keys("MemoRect").size(), 8u);
}

TEST_F(Memos, SaveModeTexts) {
    const struct {
        BYTE dsp, srt;
        const char *dsp_text, *srt_text;
    } cases[] = {
        {DSP_OFF, SRT_OFF, "OFF", "OFF"},
        {DSP_ON, SRT_ON, "ON", "ON"},
        {DSP_ON2, 2, "ON2", "OFF"},
        {7, 255, "OFF", "OFF"},
    };
    for (const auto& c : cases) {
        DisplaySettings.DspMode = c.dsp;
        DisplaySettings.SrtMode = c.srt;
        SaveProfile();
        EXPECT_EQ(Value("MemoText", "DspMode"), c.dsp_text) << int(c.dsp);
        EXPECT_EQ(Value("MemoText", "SrtMode"), c.srt_text) << int(c.srt);
    }
}

TEST_F(Memos, SaveProtectsLeadingBlanksAndKeepsMemory) {
    const struct {
        const char* memory;
        const char* stored;        // the value's bytes in the file
        const char* memory_after;  // the slot after the save
    } cases[] = {
        {"  x", "\xA0\xA0x", "  x"},
        {"   ", "\xA0\xA0\xA0", "   "},     // blanks only: still a memo
        {"\xA0y", "\xA0y", " y"},           // its own 0xA0 becomes a blank in memory
        {" \xA0 z", "\xA0\xA0 z", "   z"},  // the leading run is blank, 0xA0, then blank
        {"a  b", "a  b", "a  b"},           // inner blanks stay
        {"\x82\xA0 \x82\xA0", "\x82\xA0 \x82\xA0", "\x82\xA0 \x82\xA0"},
    };
    INT s = 0;
    for (const auto& c : cases) SetMemo(s++, c.memory);
    SaveProfile();
    std::string bytes = IniBytes();
    s = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(s);
        std::string line = "Memo" + std::to_string(s) + "=" + c.stored + "\r\n";
        std::string lf_line = "Memo" + std::to_string(s) + "=" + c.stored + "\n";
        EXPECT_TRUE(bytes.find(line) != std::string::npos ||
                    bytes.find(lf_line) != std::string::npos)
            << bytes;
        EXPECT_EQ(Slot(s), c.memory_after);
        s++;
    }
}

// Load, save, load: the same texts in the same order with the same free rectangles, slots
// closed up, trailing blanks lost; and every mode value comes back.
TEST_F(Memos, RoundTrip) {
    struct Memo {
        INT slot;
        std::string text;
        RECT rc;
    };
    const std::vector<Memo> memos = {
        {1, "  indented", {-12, -30000, 32767, -1}},
        {2, "   ", {0, 0, 0, 0}},
        {7, "plain memo", {10, 20, 110, 36}},
        {8, std::string(99, 'm'), {1, 1, 1, 1}},
        {30, "\x82\xA0\x82\xA2 kana \xB1\xB2", {-1, -1, -1, -1}},
        {49, "12/25 last slot", {5, 6, 7, 8}},
    };
    for (int dsp = 0; dsp <= 2; dsp++)
        for (int srt = 0; srt <= 1; srt++)
            for (int pos = 0; pos <= 3; pos++)
                for (int flag = 0; flag <= 1; flag++) {
                    SCOPED_TRACE(::testing::Message() << "dsp " << dsp << " srt " << srt << " pos "
                                                      << pos << " flag " << flag);
                    EndSession();
                    StartSession();
                    WriteIni(kFace);
                    for (const Memo& m : memos) SetMemo(m.slot, m.text, m.rc);
                    DisplaySettings.DspMode = (BYTE)dsp;
                    DisplaySettings.SrtMode = (BYTE)srt;
                    DisplaySettings.PosMode = (BYTE)pos;
                    DisplaySettings.CmpMode = (BYTE)flag;
                    DisplaySettings.DspTime = (BYTE)flag;
                    SaveProfile();
                    for (int pass = 0; pass < 2; pass++) {
                        // The second pass is a save and a load of what was loaded.
                        if (pass == 1) SaveProfile();
                        ResetMemoStore();
                        LoadProfile();
                        for (size_t i = 0; i < memos.size(); i++) {
                            EXPECT_EQ(Slot((INT)i), memos[i].text) << i;
                            EXPECT_TRUE(SameRect(MemoTable.FreeRect[i], memos[i].rc)) << i;
                        }
                        EXPECT_EQ(MemoTable.Text[memos.size()][0], 0);
                        EXPECT_EQ(DisplaySettings.DspMode, dsp);
                        EXPECT_EQ(DisplaySettings.SrtMode, srt);
                        EXPECT_EQ(DisplaySettings.PosMode, pos);
                        EXPECT_EQ(DisplaySettings.CmpMode, flag);
                        EXPECT_EQ(DisplaySettings.DspTime, flag);
                    }
                    if (HasFailure()) return;
                }
}

// A file whose numbers differ from the slots the memos load into is rewritten at once, so that
// the dialogs' single-memo write under a slot number cannot land on another memo's keys.
TEST_F(Memos, LoadThatClosedGapsRenumbersTheFile) {
    WriteIni(std::string("[MemoText]\r\nMemo2=first\r\nMemo5=second\r\n"
                         "[MemoRect]\r\nMemoLeft2=11\r\nMemoTop2=12\r\nMemoRight2=13\r\n"
                         "MemoBottom2=14\r\nMemoLeft5=-21\r\nMemoTop5=22\r\nMemoRight5=23\r\n"
                         "MemoBottom5=24\r\nMemoLeft9=99\r\n") +
             kFace);
    LoadProfile();
    EXPECT_EQ(Value("MemoText", "Memo0"), "first");
    EXPECT_EQ(Value("MemoText", "Memo1"), "second");
    EXPECT_EQ(Value("MemoText", "Memo2"), std::nullopt);
    EXPECT_EQ(Value("MemoText", "Memo5"), std::nullopt);
    EXPECT_EQ(Keys("MemoRect"),
              (std::vector<std::string>{"MemoLeft0", "MemoTop0", "MemoRight0", "MemoBottom0",
                                        "MemoLeft1", "MemoTop1", "MemoRight1", "MemoBottom1"}));
    EXPECT_EQ(Value("MemoRect", "MemoLeft1"), "-21");

    // What the new-memo dialog does for a memo in the first free slot, 2; then the program is
    // killed before it saves. Both earlier memos survive the next start.
    SetMemo(2, "third");
    WritePrivateProfileString("MemoText", "Memo2", "third", "MEMO.INI");
    IniBytes();
    EndSession();
    StartSession();
    LoadProfile();
    EXPECT_EQ(Slot(0), "first");
    EXPECT_EQ(Slot(1), "second");
    EXPECT_EQ(Slot(2), "third");
    EXPECT_EQ(MemoTable.FreeRect[1].left, -21);
}

TEST_F(Memos, LoadWithoutGapsWritesNothing) {
    const std::string ini = std::string(
                                "; kept by hand\r\n[MemoText]\r\nMemo0=a\r\nMemo1=\xA0\xA0"
                                "b\r\n"
                                "DspMode=ON\r\n[MemoRect]\r\nMemoLeft0=3\r\n"
                                "MemoLeft7=4\r\n") +
                            kFace;
    WriteIni(ini);
    LoadProfile();
    EXPECT_EQ(Slot(1), "  b");
    EXPECT_EQ(IniBytes(), ini);
}

TEST_F(Memos, RewriteAfterAListMoveKeepsNumbersEqualToSlots) {
    WriteIni(kFace);
    SetMemo(0, "a", {1, 1, 1, 1});
    SetMemo(1, "b", {2, 2, 2, 2});
    SetMemo(3, "d", {4, 4, 4, 4});
    SaveProfile();
    // The list drag moved d in front of a: slots 0, 1, 2 now hold d, a, b.
    SetMemo(0, "d", {4, 4, 4, 4});
    SetMemo(1, "a", {1, 1, 1, 1});
    SetMemo(2, "b", {2, 2, 2, 2});
    MemoTable.Text[3][0] = 0;
    EXPECT_EQ(RewriteMemoKeys(), TRUE);
    EXPECT_EQ(Value("MemoText", "Memo0"), "d");
    EXPECT_EQ(Value("MemoText", "Memo1"), "a");
    EXPECT_EQ(Value("MemoText", "Memo2"), "b");
    EXPECT_EQ(Value("MemoText", "Memo3"), std::nullopt);
    EXPECT_EQ(Value("MemoRect", "MemoLeft0"), "4");
    EXPECT_EQ(Value("MemoRect", "MemoLeft3"), std::nullopt);
    EXPECT_EQ(Value("MemoText", "DspMode"), "ON");  // from the save before; not written again
}

// A damaged file: whatever the profile reader makes of it, every text stays within its buffer,
// the modes stay in their ranges, and a save afterwards goes through.
TEST_F(Memos, DamagedFileLoadsWhatItCan) {
    std::string ini = std::string(1, '\0') + "\xff\xfe garbage\r\n[MemoText\r\nMemo0=unclosed\r\n";
    ini += "[MemoText]\r\nMemo1=" + std::string(1 << 20, 'x') + "\r\n";
    ini += std::string("Memo2=a\0b\r\n", 11);
    ini += "Memo3=\xff\xfe\x81\r\nDspMode=\xff\xff\xff\xff\r\nPosMode=\xff\r\n=no key\r\nMemo4";
    WriteIni(ini + "\r\n" + kFace);
    LoadProfile();
    for (INT s = 0; s < MEMO_MAX; s++) {
        EXPECT_NE(std::memchr(MemoTable.Text[s], 0, MEMO_TEXT_LEN), nullptr) << s;
    }
    for (INT p = 0; p < LAUNCH_MAX; p++) {
        EXPECT_NE(std::memchr(LaunchCommand[p].CmdLine, 0, LAUNCH_CMD_LEN), nullptr) << p;
    }
    EXPECT_LE(DisplaySettings.DspMode, DSP_ON2);
    EXPECT_LE(DisplaySettings.PosMode, POS_BOTTOMRIGHT);
    EXPECT_EQ(SaveProfile(), TRUE);
    ResetMemoStore();
    LoadProfile();
}

// The file a save leaves is plain text another reader takes as it is: a second process reading
// with the profile functions sees exactly what this one wrote.
TEST_F(Memos, SavedProfileReadsTheSameInAnotherProcess) {
    WriteIni(kFace);
    SetMemo(0, "  lead", {-12, 3, 4, 5});
    SetMemo(1, "\x82\xA0\x82\xA2");
    SaveProfile();
    std::string bytes = IniBytes();
    EXPECT_NE(bytes.find("[MemoText]"), std::string::npos);
    EXPECT_NE(bytes.find("MemoLeft0=-12"), std::string::npos);

    const char* keys[][2] = {{"MemoText", "Memo0"},
                             {"MemoText", "Memo1"},
                             {"MemoRect", "MemoLeft0"},
                             {"MemoText", "DspMode"}};
    std::string expected;
    for (auto& k : keys) expected += Value(k[0], k[1]).value_or("?") + "\n";

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A fresh session in a fresh process: its own profile cache, the same drive.
        close(fds[0]);
        w16::SessionOptions o = Options();
        w16::Session other(o);
        w16::SessionBinding bind(other);
        std::string got;
        for (auto& k : keys) got += Value(k[0], k[1]).value_or("?") + "\n";
        ssize_t w = write(fds[1], got.data(), got.size());
        _exit(w == (ssize_t)got.size() ? 0 : 1);
    }
    close(fds[1]);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got, "\xA0\xA0lead\n\x82\xA0\x82\xA2\n-12\nON\n");
}

}  // namespace
}  // namespace store_test
