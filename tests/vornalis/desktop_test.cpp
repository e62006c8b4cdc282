// VORNALIS on the desktop of a headless session: start-up, the strip and its placement, the memo
// list in each corner, press and hover, the control messages, dragging, and the ways it ends.
#include <algorithm>

#include "session_fixture.h"

namespace vornalis_test {
namespace {

const char* const kButtonClasses[7] = {
    "MemoAddButtonClass", "MemoDspButtonClass", "MemoPosButtonClass", "MemoSrtButtonClass",
    "MemoKicButtonClass", "MemoExtButtonClass", "MemoCmpButtonClass",
};

// Three memos with frames, red text so frames (white) and text are told apart.
const std::string kThreeMemos =
    "[MemoText]\r\nMemo0=Alpha\r\nMemo1=Bravo\r\nMemo2=Charlie\r\nTextRed=255\r\n"
    "TextGreen=0\r\nTextBlue=0\r\n";

class Desktop : public VornalisSession {
  protected:
    // The seven button windows in strip order.
    std::vector<WindowInfo> Buttons() const {
        std::vector<WindowInfo> out;
        for (const char* cls : kButtonClasses) {
            auto list = WindowsOf(cls);
            EXPECT_EQ(list.size(), 1u) << cls;
            out.push_back(list.empty() ? WindowInfo{} : list[0]);
        }
        return out;
    }

    // Whether the window list holds a window with this text.
    bool HasWindowText(const std::string& text) const {
        for (const auto& w : Windows()) {
            if (w.text == text) return true;
        }
        return false;
    }

    std::string Saved(const std::string& key) {
        EXPECT_EQ(SendDesktop(0x0453, 0, 0), 1);  // MEMO_SAVE
        return IniValue("MemoText", key);
    }

    // The pixels of one button's square.
    static std::vector<uint32_t> Square(const Image& img, int x, int y, int w = 32, int h = 32) {
        std::vector<uint32_t> px;
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++) px.push_back(img.at(i, j));
        return px;
    }
};

TEST_F(Desktop, FirstStartShowsTheStripAtTopLeftAndDescribesTheFont) {
    Start();
    auto buttons = Buttons();
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(buttons[i].x, i * 32) << kButtonClasses[i];
        EXPECT_EQ(buttons[i].y, 0) << kButtonClasses[i];
        EXPECT_EQ(buttons[i].w, 32) << kButtonClasses[i];
        EXPECT_EQ(buttons[i].h, 32) << kButtonClasses[i];
        EXPECT_TRUE(buttons[i].visible && buttons[i].enabled) << kButtonClasses[i];
    }
    EXPECT_EQ(buttons[6].text, "Orvandel's Notepad");

    Image shot = Screenshot();
    ASSERT_EQ(shot.width, 640);
    EXPECT_EQ(shot.at(320, 240), kTeal);
    EXPECT_EQ(shot.at(20, 36), kTeal);  // no memo
    for (int i = 0; i < 7; i++) {
        auto sq = Square(shot, i * 32, 0);
        EXPECT_TRUE(std::any_of(sq.begin(), sq.end(), [](uint32_t p) { return p != kTeal; }))
            << "button " << i << " has no picture";
    }
    // The first run writes the desktop font's description; the memos use that font itself.
    EXPECT_EQ(IniValue("Environ", "lfHeight"), "16");
    EXPECT_EQ(IniValue("Environ", "lfPitchAndFamily"), "0");
    EXPECT_NE(IniValue("Environ", "lfFaceName"), "<absent>");
}

TEST_F(Desktop, ASecondStartEndsAtOnce) {
    Start();
    auto before = Windows();
    Do({"exec", "VORNALIS"});
    auto after = Windows();
    EXPECT_EQ(after.size(), before.size());
    for (const char* cls : kButtonClasses) EXPECT_EQ(WindowsOf(cls).size(), 1u) << cls;
}

TEST_F(Desktop, TheListStandsBesideTheStripInEveryCorner) {
    struct Case {
        int corner;
        int stripX, stripY;  // Add button's place
        int listX;
        int lineY[3];  // top of the lines of slots 0, 1, 2
    } cases[] = {
        {0, 0, 0, 20, {36, 56, 76}},
        {1, 0, 448, 20, {388, 408, 428}},
        {2, 416, 0, 320, {36, 56, 76}},
        {3, 416, 448, 320, {388, 408, 428}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("corner " + std::to_string(c.corner));
        WriteIni(kThreeMemos + "PosMode=" + std::to_string(c.corner) + "\r\n");
        Start();
        auto buttons = Buttons();
        EXPECT_EQ(buttons[0].x, c.stripX);
        EXPECT_EQ(buttons[0].y, c.stripY);
        EXPECT_EQ(buttons[6].x, c.stripX + 192);

        Image shot = Screenshot();
        for (int s = 0; s < 3; s++) {
            int y = c.lineY[s];
            EXPECT_EQ(shot.at(c.listX, y), kWhite) << "frame corner of slot " << s;
            EXPECT_EQ(shot.at(c.listX, y + 16), kWhite) << "frame bottom of slot " << s;
            EXPECT_EQ(shot.at(c.listX - 1, y), kTeal) << "left of slot " << s;
        }
        // The line of slot 0 is hit by a double click: the dialog shows its text.
        Click(c.listX + 3, c.lineY[0] + 8, {"--double"});
        EXPECT_TRUE(HasWindowText("Alpha"));
        End();
    }
}

TEST_F(Desktop, PressTrackingShowsTheDownPictureAndClicksOnce) {
    WriteIni(kThreeMemos);
    Start();
    Image idle = Screenshot();
    Down(112, 16);  // Srt
    Image pressed = Screenshot();
    EXPECT_NE(Square(pressed, 96, 0), Square(idle, 96, 0));
    Move(300, 300);
    EXPECT_EQ(Square(Screenshot(), 96, 0), Square(idle, 96, 0));
    Move(110, 10);
    EXPECT_EQ(Square(Screenshot(), 96, 0), Square(pressed, 96, 0));
    Up(110, 10);
    EXPECT_EQ(Saved("SrtMode"), "OFF");

    // Released outside: the picture comes back up and nothing runs.
    Down(112, 16);
    Move(300, 300);
    Up(300, 300);
    EXPECT_EQ(Square(Screenshot(), 96, 0), Square(idle, 96, 0));
    EXPECT_EQ(Saved("SrtMode"), "OFF");
}

TEST_F(Desktop, DisplayOnlyOnIconShowsTheMemosWhileThePointerIsOnTheStrip) {
    WriteIni(kThreeMemos + "DspTime=1\r\n");
    Start();
    Move(300, 300);
    EXPECT_EQ(Screenshot().at(20, 36), kTeal);
    Move(16, 16);
    EXPECT_EQ(Screenshot().at(20, 36), kWhite);
    // Across to another button, which takes over with its own moves: the memos stay.
    Move(80, 16);
    Move(81, 16);
    EXPECT_EQ(Screenshot().at(20, 36), kWhite);
    Move(300, 300);
    EXPECT_EQ(Screenshot().at(20, 36), kTeal);

    // A press hides them before the command runs.
    Move(112, 16);
    EXPECT_EQ(Screenshot().at(20, 36), kWhite);
    Down(112, 16);
    EXPECT_EQ(Screenshot().at(20, 36), kTeal);
    Up(112, 16);
    EXPECT_EQ(Saved("SrtMode"), "OFF");
}

TEST_F(Desktop, ControlMessagesChangeThePictureAtOnce) {
    WriteIni(kThreeMemos);
    Start();
    // Black boxes behind the text, without erasing; transparent again, with erasing.
    EXPECT_EQ(SendDesktop(0x0451, 0, 0), 1);
    EXPECT_EQ(Screenshot().at(21, 37), 0x000000u);
    EXPECT_EQ(SendDesktop(0x0451, 0, 0x80000000L), 1);
    EXPECT_EQ(Screenshot().at(21, 37), kTeal);
    EXPECT_EQ(SendDesktop(0x0451, 0, 0x80000001L), 1);  // opaque: a colour, not "none"
    EXPECT_EQ(Screenshot().at(21, 37), 0x010000u);

    EXPECT_EQ(SendDesktop(0x0450, 0, 0x00FF00), 1);
    EXPECT_EQ(SendDesktop(0x0451, 0, 0x80000000L), 1);

    // Line space 20: the second line moves down, its old place is wallpaper again.
    EXPECT_EQ(SendDesktop(0x0452, 0, 20), 1);
    Image shot = Screenshot();
    EXPECT_EQ(shot.at(20, 72), kWhite);
    EXPECT_EQ(shot.at(20, 56), kTeal);
    EXPECT_EQ(SendDesktop(0x0452, 0, 260), 1);  // low 8 bits: 4
    EXPECT_EQ(Screenshot().at(20, 56), kWhite);

    // Reload takes a memo added by hand; save writes the table back.
    WriteIni(kThreeMemos + "Memo3=Delta\r\n");
    EXPECT_EQ(SendDesktop(0x0454, 0, 0), 1);
    EXPECT_EQ(Screenshot().at(20, 96), kWhite);
    EXPECT_EQ(Saved("Memo3"), "Delta");

    // The font: dropped, and a pointer that points nowhere changes nothing.
    EXPECT_EQ(SendDesktop(0x0455, 0, 0), 1);
    EXPECT_EQ(Screenshot().at(20, 36), kWhite);
    EXPECT_EQ(SendDesktop(0x0455, 0, 12345), 1);
    EXPECT_EQ(Screenshot().at(20, 96), kWhite);
    EXPECT_EQ(Buttons().size(), 7u);
}

TEST_F(Desktop, AFreeDragFollowsThePointerAndSnapsWithShift) {
    WriteIni(
        "[MemoText]\r\nMemo0=Free\r\nSrtMode=OFF\r\n[MemoRect]\r\nMemoLeft0=103\r\n"
        "MemoTop0=200\r\nMemoRight0=150\r\nMemoBottom0=217\r\n");
    Start();
    Down(105, 205);
    Move(109, 205);
    Up(109, 205);
    EXPECT_EQ(SendDesktop(0x0453, 0, 0), 1);
    EXPECT_EQ(IniValue("MemoRect", "MemoLeft0"), "107");
    EXPECT_EQ(IniValue("MemoRect", "MemoTop0"), "200");
    Image shot = Screenshot();
    EXPECT_EQ(shot.at(107, 200), kWhite);
    EXPECT_EQ(shot.at(103, 200), kTeal);

    Down(110, 205);
    Move(114, 208, {"--shift"});  // left 111 -> 110, top 203 -> 200
    Move(121, 214, {"--shift"});  // left 117 -> 120, top 206 -> 210
    Up(121, 214, {"--shift"});
    EXPECT_EQ(SendDesktop(0x0453, 0, 0), 1);
    EXPECT_EQ(IniValue("MemoRect", "MemoLeft0"), "120");
    EXPECT_EQ(IniValue("MemoRect", "MemoTop0"), "210");
}

// A new memo in free placement stands where its list line would be, beside the strip, not under
// the strip's buttons in the screen's corner, and keeps that place; the next one takes the next
// line, so new memos never pile up.
TEST_F(Desktop, ANewMemoInFreePlacementTakesItsListLineAndKeepsIt) {
    WriteIni(
        "[MemoText]\r\nMemo0=Alpha\r\nSrtMode=OFF\r\n[MemoRect]\r\nMemoLeft0=300\r\n"
        "MemoTop0=300\r\n");
    Start();
    for (const char* text : {"new", "newer"}) {
        Click(16, 16);  // Add
        Do({"type", text});
        Do({"key", "Return"});
    }
    Image shot = Screenshot();
    EXPECT_EQ(shot.at(20, 56), kWhite);  // the frames of slots 1 and 2, on lines 2 and 3
    EXPECT_EQ(shot.at(20, 76), kWhite);
    EXPECT_EQ(Saved("Memo2"), "newer");
    EXPECT_EQ(IniValue("MemoRect", "MemoLeft1"), "20");
    EXPECT_EQ(IniValue("MemoRect", "MemoTop1"), "56");
    EXPECT_EQ(IniValue("MemoRect", "MemoLeft2"), "20");
    EXPECT_EQ(IniValue("MemoRect", "MemoTop2"), "76");
    EXPECT_EQ(IniValue("MemoRect", "MemoLeft0"), "300");
}

// A memo may stand partly off the screen, never wholly: let go with less than 16 x 16 pixels of
// it on the screen, it is pulled in that far. One stored off the screen (placed on a larger one)
// is shown and hit pulled in, keeps its stored place through a click, and drags from where it is
// shown.
TEST_F(Desktop, AMemoIsNeverLostOffTheScreen) {
    WriteIni(
        "[MemoText]\r\nMemo0=Free\r\nMemo1=Far\r\nSrtMode=OFF\r\n[MemoRect]\r\n"
        "MemoLeft0=103\r\nMemoTop0=200\r\nMemoLeft1=900\r\nMemoTop1=700\r\n");
    Start();
    // "Free" is 34 pixels wide: taken by its right end to the left edge, 2 pixels would show.
    Down(135, 205);
    Move(0, 205);
    Up(0, 205);
    EXPECT_EQ(SendDesktop(0x0453, 0, 0), 1);
    EXPECT_EQ(IniValue("MemoRect", "MemoLeft0"), "-18");
    EXPECT_EQ(IniValue("MemoRect", "MemoTop0"), "200");
    // Taken by its top row to the bottom edge: pulled up to show 16 rows.
    Down(10, 201);
    Up(10, 479);
    EXPECT_EQ(SendDesktop(0x0453, 0, 0), 1);
    EXPECT_EQ(IniValue("MemoRect", "MemoLeft0"), "-18");
    EXPECT_EQ(IniValue("MemoRect", "MemoTop0"), "464");

    // "Far" (26 pixels wide) is shown in the bottom-right corner, 16 pixels of it.
    Image shot = Screenshot();
    EXPECT_EQ(shot.at(624, 464), kWhite);
    EXPECT_EQ(shot.at(639, 464), kWhite);
    Click(630, 470);
    EXPECT_EQ(SendDesktop(0x0453, 0, 0), 1);
    EXPECT_EQ(IniValue("MemoRect", "MemoLeft1"), "900") << "a click is no drag";
    EXPECT_EQ(IniValue("MemoRect", "MemoTop1"), "700");
    Down(630, 470);
    Move(600, 450);
    Up(600, 450);
    EXPECT_EQ(SendDesktop(0x0453, 0, 0), 1);
    EXPECT_EQ(IniValue("MemoRect", "MemoLeft1"), "594");
    EXPECT_EQ(IniValue("MemoRect", "MemoTop1"), "444");
    EXPECT_EQ(Screenshot().at(594, 444), kWhite);
}

TEST_F(Desktop, AShrunkenPrimaryMonitorMovesTheStripAndShowsTheMemosOnIt) {
    WriteIni(
        "[MemoText]\r\nMemo0=Far\r\nSrtMode=OFF\r\nPosMode=1\r\n[MemoRect]\r\n"
        "MemoLeft0=600\r\nMemoTop0=440\r\n");
    Start();
    EXPECT_EQ(Screenshot().at(600, 440), kWhite);

    // The primary monitor shrinks and one appears left of it, where the desktop shows nothing.
    Do({"monitors", "500x400+0+0", "300x400-300+0"});
    EXPECT_EQ(Do({"monitors"}), "500x400+0+0 primary\n300x400-300+0\n");
    auto buttons = Buttons();
    EXPECT_EQ(buttons[0].x, 0);
    EXPECT_EQ(buttons[0].y, 400 - 32);
    // "Far" is shown pulled onto it, 16 pixels of it each way, and hit there.
    Image shot = Screenshot();
    EXPECT_EQ(shot.at(484, 384), kWhite);
    EXPECT_EQ(shot.at(600, 440), kTeal);
    Click(490, 390, {"--double"});
    EXPECT_TRUE(HasWindowText("Far"));
    for (const auto& w : Windows()) {
        if (w.cls == "#32770") SendTo(w.handle, 0x0111, 2, 0);  // WM_COMMAND, IDCANCEL
    }
    EXPECT_EQ(Saved("Memo0"), "Far");
    EXPECT_EQ(IniValue("MemoRect", "MemoLeft0"), "600") << "the place given stays";
    EXPECT_EQ(IniValue("MemoRect", "MemoTop0"), "440");

    // The whole screen again: the memo and the strip come back.
    Do({"monitors", "640x480+0+0"});
    EXPECT_EQ(Buttons()[0].y, 480 - 32);
    shot = Screenshot();
    EXPECT_EQ(shot.at(600, 440), kWhite);
    EXPECT_EQ(shot.at(484, 384), kTeal);
}

// Two monitors side by side, as the X desktop lays them out: the screen is both, the primary the
// left one. The strip keeps to the primary; a memo on the right monitor stays there until that
// monitor is unplugged, is then shown on the primary, and goes back when it returns.
TEST_F(Desktop, AMemoOnAnUnpluggedMonitorComesBackWithIt) {
    WriteIni(
        "[MemoText]\r\nMemo0=Far\r\nSrtMode=OFF\r\nPosMode=3\r\n[MemoRect]\r\n"
        "MemoLeft0=900\r\nMemoTop0=200\r\n");
    Start("1024x480");
    Do({"monitors", "640x480+0+0", "384x480+640+0"});
    EXPECT_EQ(Buttons()[0].x, 640 - 7 * 32) << "the primary's bottom-right corner";
    EXPECT_EQ(Buttons()[0].y, 448);
    EXPECT_EQ(Screenshot().at(900, 200), kWhite);

    Do({"monitors", "640x480+0+0"});
    Image shot = Screenshot();
    EXPECT_EQ(shot.at(624, 200), kWhite);
    EXPECT_EQ(shot.at(900, 200), kTeal);
    EXPECT_EQ(Buttons()[0].x, 640 - 7 * 32) << "the primary did not change";
    EXPECT_EQ(Saved("Memo0"), "Far");
    EXPECT_EQ(IniValue("MemoRect", "MemoLeft0"), "900");

    Do({"monitors", "640x480+0+0", "384x480+640+0"});
    shot = Screenshot();
    EXPECT_EQ(shot.at(900, 200), kWhite);
    EXPECT_EQ(shot.at(624, 200), kTeal);
}

TEST_F(Desktop, AListDragReordersTheMemosAndRenumbersTheProfile) {
    WriteIni(kThreeMemos);
    Start();
    // Alpha down onto Charlie's line: Bravo, Charlie, Alpha.
    Down(25, 40);
    Move(25, 60);
    Move(25, 80);
    Up(25, 80);
    EXPECT_EQ(IniValue("MemoText", "Memo0"), "Bravo");
    EXPECT_EQ(IniValue("MemoText", "Memo1"), "Charlie");
    EXPECT_EQ(IniValue("MemoText", "Memo2"), "Alpha");

    // Alpha straight up onto Bravo's line: Alpha, Bravo, Charlie again.
    Down(25, 80);
    Move(25, 40);
    Up(25, 40);
    EXPECT_EQ(IniValue("MemoText", "Memo0"), "Alpha");
    EXPECT_EQ(IniValue("MemoText", "Memo2"), "Charlie");

    // Into the gap between two lines, and sideways along its own line: nothing moves.
    Down(25, 40);
    Move(25, 54);
    Move(200, 40);
    Up(200, 40);
    EXPECT_EQ(Saved("Memo0"), "Alpha");
    EXPECT_EQ(IniValue("MemoText", "Memo1"), "Bravo");
}

TEST_F(Desktop, StretchedButtonsKeepTheirSize) {
    WriteIni(kThreeMemos + "[Environ]\r\nButtonWidth=48\r\nButtonHight=24\r\n");
    Start();
    auto buttons = Buttons();
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(buttons[i].x, i * 48);
        EXPECT_EQ(buttons[i].w, 48);
        EXPECT_EQ(buttons[i].h, 24);
    }
    // The list starts 4 pixels below the strip's height.
    EXPECT_EQ(Screenshot().at(20, 28), kWhite);
}

TEST_F(Desktop, ExitLeavesPlainWallpaperAndADesktopThatNoLongerAnswers) {
    WriteIni(kThreeMemos);
    // Started from inside the session, so that the session outlives the program.
    Start("640x480", "1995-12-25", {});
    Do({"exec", "VORNALIS"});
    Click(176, 16);  // Ext
    Do({"key", "Return"});
    for (const char* cls : kButtonClasses) EXPECT_TRUE(WindowsOf(cls).empty()) << cls;
    Image shot = Screenshot();
    EXPECT_TRUE(
        std::all_of(shot.pixels.begin(), shot.pixels.end(), [](uint32_t p) { return p == kTeal; }));
    EXPECT_EQ(SendDesktop(0x0452, 0, 20), 0);
    // The program saved on its way out.
    EXPECT_EQ(End(), 0);
    EXPECT_EQ(IniValue("MemoText", "DspMode"), "ON");
    EXPECT_EQ(IniValue("MemoText", "Memo2"), "Charlie");
}

TEST_F(Desktop, TheEndOfWindowsSavesTheProfile) {
    WriteIni(kThreeMemos);
    Start();
    Click(48, 16);  // Dsp: ON -> ON2
    EXPECT_EQ(End(), 0);
    EXPECT_EQ(IniValue("MemoText", "DspMode"), "ON2");
    EXPECT_EQ(IniValue("MemoText", "Memo2"), "Charlie");
}

TEST_F(Desktop, ACancelledEndOfWindowsChangesNothing) {
    WriteIni(kThreeMemos);
    Start();
    auto main = WindowsOf("MemoCmpButtonClass");
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(SendTo(main[0].handle, 0x0011, 0, 0), 1);  // WM_QUERYENDSESSION: may end
    EXPECT_EQ(SendTo(main[0].handle, 0x0016, 0, 0), 0);  // WM_ENDSESSION, called off
    EXPECT_EQ(Buttons().size(), 7u);
    EXPECT_EQ(Screenshot().at(20, 36), kWhite);
    EXPECT_EQ(IniValue("MemoText", "DspMode"), "<absent>");
}

TEST_F(Desktop, GoldenScreens) {
    const std::string five =
        "[MemoText]\r\nMemo0=Alpha\r\nMemo1=12/25 Bravo\r\nMemo2=Charlie\r\nMemo3=Delta\r\n"
        "Memo4=Echo\r\n";
    for (int corner = 0; corner < 4; corner++) {
        WriteIni(five + "PosMode=" + std::to_string(corner) + "\r\n");
        Start();
        ExpectGolden(Screenshot(), "corner" + std::to_string(corner));
        End();
    }
    WriteIni(
        "[MemoText]\r\nMemo0=Alpha\r\nMemo1=12/25 marked\r\nSrtMode=OFF\r\nDspMode=ON2\r\n"
        "TextBkRed=0\r\nTextBkGreen=0\r\nTextBkBlue=128\r\n[MemoRect]\r\nMemoLeft0=300\r\n"
        "MemoTop0=300\r\nMemoLeft1=120\r\nMemoTop1=200\r\n");
    Start();
    ExpectGolden(Screenshot(), "free_marked");
    End();
    WriteIni(five + "[Environ]\r\nButtonWidth=48\r\nButtonHight=24\r\n");
    Start();
    ExpectGolden(Screenshot(), "stretched_48x24");
}

}  // namespace
}  // namespace vornalis_test
