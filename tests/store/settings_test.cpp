// The display settings and the launcher table as LoadProfile takes them from MEMO.INI.
#include "store_fixture.h"

#include <functional>

namespace store_test {
namespace {

using Settings = StoreTest;

// The missing-file pass has to run first: a load that finds no face name stores a font description
// in MEMO.INI, so after it there may be a file. The second pass then empties that file. Neither
// pass supplies kFace, so both also go through the first-run font branch.
TEST_F(Settings, MissingOrEmptyFileGivesTheDefaults) {
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "empty file" : "no file");
        if (exists) WriteIni("");
        // Starts both passes from the same memory state, so the second cannot pass on values the
        // first load left behind.
        ResetMemoStore();
        LoadProfile();
        EXPECT_EQ(DisplaySettings.DspMode, DSP_ON);
        EXPECT_EQ(DisplaySettings.SrtMode, SRT_ON);
        EXPECT_EQ(DisplaySettings.PosMode, 0);
        EXPECT_EQ(DisplaySettings.CmpMode, 0);
        EXPECT_EQ(DisplaySettings.DspTime, 0);  // 1 before the first load, 0 from the profile
        EXPECT_EQ(DisplaySettings.LineSpace, 4);
        EXPECT_EQ(DisplaySettings.TextColor, RGB(255, 255, 255));
        EXPECT_EQ(DisplaySettings.BkColor, TRANSPARENT_BK);
        for (INT s = 0; s < MEMO_MAX; s++) EXPECT_EQ(MemoTable.Text[s][0], 0) << s;
        EXPECT_EQ(LaunchCommand[0].Id, 0);
        EXPECT_FALSE(LauncherMenu);
    }
}

// One row of the table below: profile lines to load and the value one setting must then have. The
// setting is held as a function, not a value, because it has to be read after LoadProfile has run,
// long after the table is built.
struct SettingCase {
    // May hold several keys joined by \r\n; ValueRules adds the section header and the last line
    // end.
    const char* lines;  // lines of [MemoText]
    std::function<long()> field;
    long expected;
    const char* what;
};

long Dsp() {
    return DisplaySettings.DspMode;
}
long Srt() {
    return DisplaySettings.SrtMode;
}
long Pos() {
    return DisplaySettings.PosMode;
}
long Line() {
    return DisplaySettings.LineSpace;
}
long Time() {
    return DisplaySettings.DspTime;
}
long Cmp() {
    return DisplaySettings.CmpMode;
}
long Text() {
    return (long)DisplaySettings.TextColor;
}
long Bk() {
    return (long)DisplaySettings.BkColor;
}

// Cast the same way as in Bk(), so that both sides of the comparison convert alike.
const long kTransparent = (long)TRANSPARENT_BK;

// Taking the low 8 bits is a remainder by 256: 259 gives 3, 300 gives 44, -1 gives 255. For
// PosMode this happens before the range check, so 259 ends as 3 and not as 0. Text colours left
// out of a row keep their default of 255, which is why TextRed=300 alone expects white. For the
// background one absent colour is enough to make the whole of it transparent.
const SettingCase kSettingCases[] = {
    // Mode texts: exact, case-sensitive, at most three characters, positions past the end
    // match nothing.
    {"DspMode=OFF", Dsp, DSP_OFF, "OFF"},
    {"DspMode=ON", Dsp, DSP_ON, "ON"},
    {"DspMode=ON2", Dsp, DSP_ON2, "ON2"},
    {"DspMode=off", Dsp, DSP_ON, "lower case off is not F"},
    {"DspMode=XY2", Dsp, DSP_ON2, "2 third and no F second"},
    {"DspMode=X2", Dsp, DSP_ON, "2 second is not third"},
    {"DspMode=", Dsp, DSP_ON, "empty value"},
    {"DspMode=O", Dsp, DSP_ON, "one character"},
    {"DspMode=AF2", Dsp, DSP_OFF, "F second wins over 2 third"},
    {"DspMode=ONX2", Dsp, DSP_ON, "the fourth character is not read"},
    {"SrtMode=NO", Srt, SRT_ON, "NO"},
    {"SrtMode=OF", Srt, SRT_OFF, "OF"},
    {"SrtMode=OFF", Srt, SRT_OFF, "OFF"},
    {"SrtMode=", Srt, SRT_ON, "empty value"},
    // Digit settings: low 8 bits; PosMode outside 0..3 is 0.
    {"PosMode=3", Pos, 3, "3"},
    {"PosMode=4", Pos, 0, "4"},
    {"PosMode=-1", Pos, 0, "-1"},
    {"PosMode=259", Pos, 3, "259: low 8 bits"},
    {"DspTime=1", Time, 1, "1"},
    {"DspTime=7", Time, 7, "taken as read"},
    {"CmpMode=2", Cmp, 2, "taken as read"},
    {"CmpMode=257", Cmp, 1, "low 8 bits"},
    {"LineSpace=", Line, 0, "present and empty is 0, not the default"},
    {"LineSpace=300", Line, 44, "low 8 bits"},
    {"LineSpace=-1", Line, 255, "unsigned"},
    // Text colour: above 255 is 255, else the low 8 bits.
    {"TextRed=300", Text, (long)RGB(255, 255, 255), "300"},
    {"TextRed=-1", Text, (long)RGB(255, 255, 255), "-1"},
    {"TextRed=-2\r\nTextGreen=0\r\nTextBlue=16", Text, (long)RGB(254, 0, 16), "-2"},
    {"TextRed=1\r\nTextGreen=2\r\nTextBlue=3", Text, 0x030201, "red in the low byte"},
    // Background: above 255 is 255, below -1 is 0, any -1 (an absent key) is transparent.
    {"TextBkRed=300\r\nTextBkGreen=0\r\nTextBkBlue=0", Bk, 0xFF, "300"},
    {"TextBkRed=-5\r\nTextBkGreen=1\r\nTextBkBlue=2", Bk, 0x020100, "-5"},
    {"TextBkRed=-1\r\nTextBkGreen=1\r\nTextBkBlue=2", Bk, kTransparent, "-1"},
    {"TextBkRed=1\r\nTextBkBlue=2", Bk, kTransparent, "green absent"},
    {"TextBkRed=1\r\nTextBkGreen=2\r\nTextBkBlue=", Bk, 0x000201, "blue empty is 0: opaque"},
    {"TextBkRed=0\r\nTextBkGreen=0\r\nTextBkBlue=0", Bk, 0, "black"},
};

TEST_F(Settings, ValueRules) {
    for (const SettingCase& c : kSettingCases) {
        SCOPED_TRACE(c.what);
        // Some descriptions occur in more than one row, such as "empty value", so the profile
        // lines are needed to tell which row failed.
        SCOPED_TRACE(c.lines);
        // A session of its own for each row, so that no profile data cached for the row before is
        // read again.
        EndSession();
        StartSession();
        WriteIni(std::string("[MemoText]\r\n") + c.lines + "\r\n" + kFace);
        LoadProfile();
        EXPECT_EQ(c.field(), c.expected);
    }
}

// Every value in the first file differs from its default, and nothing is reset between the loads.
// A setting that LoadProfile took only when its key is present would keep its old value and fail
// here.
TEST_F(Settings, SecondLoadReplacesEverySetting) {
    WriteIni(std::string("[MemoText]\r\nDspMode=OFF\r\nSrtMode=OFF\r\nPosMode=2\r\nCmpMode=1\r\n"
                         "DspTime=1\r\nLineSpace=9\r\nTextRed=1\r\nTextBkRed=1\r\nTextBkGreen=1\r\n"
                         "TextBkBlue=1\r\n") +
             kFace);
    LoadProfile();
    // Shows that the first load really took effect; otherwise the defaults checked below would
    // prove nothing.
    EXPECT_EQ(DisplaySettings.BkColor, RGB(1, 1, 1));
    WriteIni(kFace);
    LoadProfile();
    EXPECT_EQ(DisplaySettings.DspMode, DSP_ON);
    EXPECT_EQ(DisplaySettings.SrtMode, SRT_ON);
    EXPECT_EQ(DisplaySettings.PosMode, 0);
    EXPECT_EQ(DisplaySettings.CmpMode, 0);
    EXPECT_EQ(DisplaySettings.DspTime, 0);
    EXPECT_EQ(DisplaySettings.LineSpace, 4);
    EXPECT_EQ(DisplaySettings.TextColor, RGB(255, 255, 255));
    EXPECT_EQ(DisplaySettings.BkColor, TRANSPARENT_BK);
}

// ---------------------------------------------------------------------------------------------
// The launcher table.

struct Entry {
    // Entries are initialised by position, so the order is id, name, command line, with the name
    // before the command.
    WORD id;
    std::string name;
    std::string cmd;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// Copies the table up to the first Id of 0, which marks its end. An entry behind a gap is
// therefore not returned, and a table that failed to close up shows as a list that is too short.
std::vector<Entry> UsedEntries() {
    std::vector<Entry> v;
    // The bound is tested before the Id, since a full table has no entry with Id 0 to stop at.
    for (INT p = 0; p < LAUNCH_MAX && LaunchCommand[p].Id != 0; p++)
        v.push_back({LaunchCommand[p].Id, LaunchCommand[p].Name, LaunchCommand[p].CmdLine});
    return v;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Entry.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{" << e.id << ", \"" << e.name << "\", \"" << e.cmd << "\"}";
}

using Launcher = StoreTest;

TEST_F(Launcher, EntriesCloseUpAndNumberFromOne) {
    WriteIni(std::string("[AddCmd]\r\nCmdLine3=notepad.exe\r\nCmdName3=Editor\r\n"
                         "CmdName5=orphan name\r\nCmdLine7=calc.exe a b\r\n") +
             kFace);
    LoadProfile();
    // A name without its command line is ignored; a command line without a name has "".
    EXPECT_EQ(UsedEntries(),
              (std::vector<Entry>{{1, "Editor", "notepad.exe"}, {2, "", "calc.exe a b"}}));
    EXPECT_EQ(LaunchCommand[2].Id, 0);
}

TEST_F(Launcher, AllTwentyAndNoMore) {
    std::string ini = "[AddCmd]\r\n";
    // Numbers 20 and 21 are complete entries too, but lie past the last slot and must not be
    // loaded.
    for (int k = 0; k < 22; k++) {
        ini += "CmdLine" + std::to_string(k) + "=prog" + std::to_string(k) + "\r\n";
        ini += "CmdName" + std::to_string(k) + "=Name " + std::to_string(k) + "\r\n";
    }
    WriteIni(ini + kFace);
    LoadProfile();
    auto entries = UsedEntries();
    // An ASSERT, because the loop below indexes 20 entries and would run past a shorter list.
    ASSERT_EQ(entries.size(), 20u);
    for (int p = 0; p < 20; p++) {
        EXPECT_EQ(entries[p].id, p + 1);
        EXPECT_EQ(entries[p].cmd, "prog" + std::to_string(p));
    }
}

TEST_F(Launcher, ACommandLineLongerThanItsFieldIsLeftOut) {
    // 39 and 40 bytes lie on either side of the limit.
    const std::string fits(39, 'a');
    const std::string one_over(40, 'b');
    // Cut to 39 bytes this would still be a complete cleanup command with both switches, followed
    // by eight x's, which is why a long line is dropped whole.
    const std::string long_line = "c:\\tools\\cleanup.exe /all /yes " + std::string(60, 'x');
    const std::string long_name(40, 'N');
    WriteIni("[AddCmd]\r\nCmdLine0=" + one_over + "\r\nCmdName0=Cut\r\nCmdLine1=" + fits +
             "\r\nCmdName1=" + long_name + "\r\nCmdLine2=" + long_line +
             "\r\nCmdName2=Long\r\nCmdLine4=last.exe\r\nCmdName4=Last\r\n" + kFace);
    LoadProfile();
    // Never cut into another command: the entries kept are the 39-byte line and the last one,
    // numbered 1 and 2 without a gap. Names are still cut to their 29 bytes.
    EXPECT_EQ(UsedEntries(),
              (std::vector<Entry>{{1, std::string(29, 'N'), fits}, {2, "Last", "last.exe"}}));
}

}  // namespace
}  // namespace store_test
