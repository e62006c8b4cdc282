// What the buttons and the right-click menu do, and the two memo dialogs, in a headless session.
#include <algorithm>

#include "session_fixture.h"

namespace vornalis_test {
namespace {

constexpr unsigned WM_COMMAND_ = 0x0111;
constexpr unsigned MEMO_OPENADD = 0x0401;
constexpr unsigned MEMO_OPENUPDATE = 0x0403;
constexpr unsigned MEMO_RELOAD = 0x0454;
constexpr unsigned MEMO_SAVE = 0x0453;

const std::string kAddCaption = "Orvandel's Notepad\xEF\xBC\x88New memo\xEF\xBC\x89";
const std::string kUpdateCaption =
    "Orvandel's Notepad\xEF\xBC\x88"
    "Change/Delete\xEF\xBC\x89";

const std::string kThreeMemos =
    "[MemoText]\r\nMemo0=Alpha\r\nMemo1=Bravo\r\nMemo2=Charlie\r\nTextRed=255\r\n"
    "TextGreen=0\r\nTextBlue=0\r\n";

class Commands : public VornalisSession {
  protected:
    unsigned MainButton() const {
        auto list = WindowsOf("MemoCmpButtonClass");
        return list.empty() ? 0 : list[0].handle;
    }

    // The flags of the seven buttons as one string: "e" enabled, "-" disabled, in strip order.
    std::string Enabled() const {
        static const char* const classes[7] = {
            "MemoAddButtonClass", "MemoDspButtonClass", "MemoPosButtonClass", "MemoSrtButtonClass",
            "MemoKicButtonClass", "MemoExtButtonClass", "MemoCmpButtonClass"};
        std::string s;
        for (const char* cls : classes) {
            auto list = WindowsOf(cls);
            s += !list.empty() && list[0].enabled ? 'e' : '-';
        }
        return s;
    }

    std::vector<int> ButtonXs() const {
        static const char* const classes[7] = {
            "MemoAddButtonClass", "MemoDspButtonClass", "MemoPosButtonClass", "MemoSrtButtonClass",
            "MemoKicButtonClass", "MemoExtButtonClass", "MemoCmpButtonClass"};
        std::vector<int> xs;
        for (const char* cls : classes) {
            auto list = WindowsOf(cls);
            xs.push_back(list.empty() ? -999 : list[0].x);
        }
        return xs;
    }

    int ButtonsY() const {
        auto list = WindowsOf("MemoAddButtonClass");
        return list.empty() ? -999 : list[0].y;
    }

    // The top-level window with this caption, if there is one.
    const WindowInfo* Find(const std::vector<WindowInfo>& list, const std::string& text) const {
        for (const auto& w : list) {
            if (w.text == text) return &w;
        }
        return nullptr;
    }
    bool Has(const std::string& text) const {
        auto list = Windows();
        return Find(list, text) != nullptr;
    }

    // The text of the open memo dialog's edit box.
    std::string EditText() const {
        for (const auto& w : Windows()) {
            if (w.cls == "Edit" || w.cls == "EDIT" || w.cls == "edit") return w.text;
        }
        return "<no edit box>";
    }

    // Clicks a control of the open dialog by its text.
    void ClickControl(const std::string& text) const {
        auto list = Windows();
        const WindowInfo* w = Find(list, text);
        ASSERT_NE(w, nullptr) << "no control " << text;
        Click(w->x + w->w / 2, w->y + w->h / 2);
    }

    std::string Saved(const std::string& key) {
        EXPECT_EQ(SendDesktop(MEMO_SAVE, 0, 0), 1);
        return IniValue("MemoText", key);
    }

    // Item i of the popup menu open on top (lines of 18 pixels below a 2-pixel border).
    void ClickMenuItem(int i, bool hoverOnly = false) const {
        auto menus = WindowsOf("#32768");
        ASSERT_FALSE(menus.empty()) << "no popup menu is open";
        int x = menus[0].x + 30, y = menus[0].y + 2 + 18 * i + 9;
        if (hoverOnly) {
            Move(x, y);
        } else {
            Click(x, y);
        }
    }
};

TEST_F(Commands, DisplayModeCyclesByClickAndByMenu) {
    WriteIni(kThreeMemos);
    Start();
    // ON -> ON2 (frames go), ON2 -> OFF (memos go), OFF -> ON.
    struct Step {
        const char* mode;
        bool frame;
    } steps[] = {{"ON2", false}, {"OFF", false}, {"ON", true}};
    for (bool menu : {false, true}) {
        for (const auto& s : steps) {
            if (menu) {
                EXPECT_EQ(SendTo(MainButton(), WM_COMMAND_, 4097, 0), 1);
            } else {
                Click(48, 16);
            }
            EXPECT_EQ(Screenshot().at(20, 36) == kWhite, s.frame) << s.mode;
            EXPECT_EQ(Saved("DspMode"), s.mode);
        }
    }
}

// The right-click menu is worked by keyboard too, though no window of the program has the focus.
TEST_F(Commands, TheMenuChoosesByKeyboard) {
    WriteIni(kThreeMemos);
    Start();
    Click(48, 16, {"--right"});
    Do({"key", "Down"});  // "Add memo..."
    Do({"key", "Down"});  // "Display mode"
    Do({"key", "Return"});
    EXPECT_EQ(Saved("DspMode"), "ON2");
    Click(48, 16, {"--right"});
    Do({"key", "Escape"});  // closes the menu without a command
    EXPECT_EQ(Saved("DspMode"), "ON2");
}

TEST_F(Commands, TheStripMovesAnticlockwiseThroughTheCorners) {
    WriteIni(kThreeMemos);
    Start();
    const std::vector<int> left = {0, 32, 64, 96, 128, 160, 192};
    const std::vector<int> right = {416, 448, 480, 512, 544, 576, 608};
    struct Step {
        const char* pos;
        std::vector<int> xs;
        int y;
    } steps[] = {{"1", left, 448}, {"3", right, 448}, {"2", right, 0}, {"0", left, 0}};
    for (const auto& s : steps) {
        auto before = ButtonXs();
        int pos = before[2] + 16, y = ButtonsY() + 16;
        Click(pos, y);
        EXPECT_EQ(ButtonXs(), s.xs) << s.pos;
        EXPECT_EQ(ButtonsY(), s.y) << s.pos;
        EXPECT_EQ(Saved("PosMode"), s.pos);
    }
}

TEST_F(Commands, AlignTogglesBetweenListAndFreePlaces) {
    WriteIni(kThreeMemos +
             "[MemoRect]\r\nMemoLeft0=300\r\nMemoTop0=300\r\nMemoLeft1=300\r\nMemoTop1=330\r\n"
             "MemoLeft2=300\r\nMemoTop2=360\r\n");
    Start();
    Click(112, 16);
    EXPECT_EQ(Saved("SrtMode"), "OFF");
    // Every memo stands at its free place: no list line any more.
    EXPECT_NE(Screenshot().at(20, 56), kWhite);
    EXPECT_EQ(SendTo(MainButton(), WM_COMMAND_, 4099, 0), 1);
    EXPECT_EQ(Saved("SrtMode"), "ON");
    EXPECT_EQ(Screenshot().at(20, 56), kWhite);
}

TEST_F(Commands, CompactModeInEveryCorner) {
    for (int corner = 0; corner < 4; corner++) {
        SCOPED_TRACE("corner " + std::to_string(corner));
        WriteIni(kThreeMemos + "PosMode=" + std::to_string(corner) + "\r\n");
        Start();
        auto laidOut = ButtonXs();
        int y = ButtonsY();
        int x = corner < 2 ? 0 : 608;
        Click(laidOut[6] + 16, y + 16);
        EXPECT_EQ(ButtonXs(), std::vector<int>(7, x));
        EXPECT_EQ(ButtonsY(), y);
        EXPECT_EQ(Enabled(), "------e");
        EXPECT_EQ(Saved("CmpMode"), "1");

        // "Move" keeps it collapsed at the next corner.
        EXPECT_EQ(SendTo(MainButton(), WM_COMMAND_, 4098, 0), 1);
        int next[4] = {1, 3, 0, 2};
        int nx = next[corner] < 2 ? 0 : 608;
        EXPECT_EQ(ButtonXs(), std::vector<int>(7, nx));
        EXPECT_EQ(SendTo(MainButton(), WM_COMMAND_, 4098, 0), 1);
        EXPECT_EQ(SendTo(MainButton(), WM_COMMAND_, 4098, 0), 1);
        EXPECT_EQ(SendTo(MainButton(), WM_COMMAND_, 4098, 0), 1);

        Click(x + 16, y + 16);
        EXPECT_EQ(ButtonXs(), laidOut);
        EXPECT_EQ(Enabled(), "eeeeeee");
        End();
    }
}

TEST_F(Commands, CompactModeAtStartAndItsGoldenScreen) {
    WriteIni(kThreeMemos + "CmpMode=1\r\n");
    Start();
    EXPECT_EQ(ButtonXs(), std::vector<int>(7, 0));
    EXPECT_EQ(Enabled(), "------e");
    ExpectGolden(Screenshot(), "compact");
}

TEST_F(Commands, AddMemoByKeyboardGoesIntoTheFirstFreeSlot) {
    WriteIni(
        "[MemoText]\r\nMemo0=m0\r\nMemo1=m1\r\nMemo2=m2\r\nMemo3=m3\r\nMemo4=m4\r\n"
        "Memo5=m5\r\n");
    Start();
    // Delete m2 so that slot 2 is free between used ones.
    Click(25, 36 + 2 * 20 + 8, {"--double"});
    ASSERT_TRUE(Has(kUpdateCaption));
    EXPECT_EQ(EditText(), "m2");
    ClickControl("&Delete");
    EXPECT_FALSE(Has(kUpdateCaption));
    EXPECT_EQ(IniValue("MemoText", "Memo2"), "<absent>");

    Click(16, 16);  // Add
    ASSERT_TRUE(Has(kAddCaption));
    EXPECT_EQ(Enabled(), "-------");
    Do({"type", "  new one"});
    Do({"key", "Return"});
    EXPECT_FALSE(Has(kAddCaption));
    EXPECT_EQ(Enabled(), "eeeeeee");
    // Written at once, with its leading blanks protected as the save protects them.
    EXPECT_EQ(IniValue("MemoText", "Memo2"), "\xA0\xA0new one");
    EXPECT_EQ(IniValue("MemoText", "Memo5"), "m5");

    // A reload before any save keeps the blanks.
    EXPECT_EQ(SendDesktop(MEMO_RELOAD, 0, 0), 1);
    Click(25, 36 + 2 * 20 + 8, {"--double"});
    EXPECT_EQ(EditText(), "  new one");
}

// A memo dialog that is open holds up an end of Windows that the user asks for, so that the text
// being typed is not lost behind the user's back; an end that cannot be called off (the host going
// down) still ends the program and saves its memos.
TEST_F(Commands, AnOpenMemoDialogHoldsAUsersEndButNotTheHosts) {
    WriteIni("[MemoText]\r\nMemo0=kept\r\n");
    Start();
    Click(16, 16);  // Add
    ASSERT_TRUE(Has(kAddCaption));
    Do({"type", "half typed"});
    CtlResult r = Ctl({"end"});
    EXPECT_NE(r.out.find("called off"), std::string::npos) << r.out;
    EXPECT_TRUE(Has(kAddCaption));
    EXPECT_EQ(EditText(), "half typed");
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(IniValue("MemoText", "Memo0"), "kept");
    EXPECT_EQ(IniValue("MemoText", "DspMode"), "ON");  // the state was saved at the end
}

TEST_F(Commands, ChangeAndDeleteByMouse) {
    WriteIni(kThreeMemos);
    Start();
    Click(25, 56 + 8, {"--double"});
    ASSERT_TRUE(Has(kUpdateCaption));
    EXPECT_EQ(EditText(), "Bravo");
    Do({"key", "End"});
    Do({"type", " two"});
    ClickControl("&OK");
    EXPECT_FALSE(Has(kUpdateCaption));
    EXPECT_EQ(IniValue("MemoText", "Memo1"), "Bravo two");

    // Erasing the text is a delete: the key goes, and the line now shows Charlie, which a
    // double click there reaches.
    Click(25, 56 + 8, {"--double"});
    EXPECT_EQ(EditText(), "Bravo two");
    Do({"key", "End"});
    for (int i = 0; i < 9; i++) Do({"key", "BackSpace"});
    ClickControl("&OK");
    EXPECT_EQ(IniValue("MemoText", "Memo1"), "<absent>");
    Click(25, 56 + 8, {"--double"});
    EXPECT_EQ(EditText(), "Charlie");
    ClickControl("&Cancel");
}

// The edit box of both dialogs takes no more than the 99 bytes a memo holds, and a double-byte
// character that does not fit whole stays out: what the box shows is what is stored.
TEST_F(Commands, TheMemoDialogsTakeNoMoreThanAMemoHoldsAndNoHalfCharacter) {
    const std::string a(97, 'a');
    Start();
    Click(16, 16);  // Add
    ASSERT_TRUE(Has(kAddCaption));
    Do({"type", a + "\xE3\x81\x82\xE3\x81\x84"
                    "b"});  // a x 97, two kana, b
    EXPECT_EQ(EditText(), a + "\xE3\x81\x82");
    Do({"key", "Return"});
    EXPECT_EQ(IniValue("MemoText", "Memo0"), a + "\x82\xA0");

    Click(25, 36 + 8, {"--double"});
    ASSERT_TRUE(Has(kUpdateCaption));
    Do({"key", "Home"});
    Do({"key", "Delete"});  // 98 bytes: room for one byte, not for a kana
    Do({"key", "End"});
    Do({"type", "\xE3\x81\x84"});
    Do({"type", "cd"});
    EXPECT_EQ(EditText(), std::string(96, 'a') + "\xE3\x81\x82" + "c");
    ClickControl("&OK");
    EXPECT_EQ(IniValue("MemoText", "Memo0"), std::string(96, 'a') + "\x82\xA0" + "c");
}

TEST_F(Commands, CancelEscapeAndCloseWriteNothing) {
    WriteIni(kThreeMemos);
    Start();
    Saved("Memo0");
    const std::string before = Ini();
    for (int way = 0; way < 3; way++) {
        SCOPED_TRACE("way " + std::to_string(way));
        Click(25, 36 + 8, {"--double"});
        ASSERT_TRUE(Has(kUpdateCaption));
        Do({"type", "changed"});
        if (way == 0) ClickControl("&Cancel");
        if (way == 1) Do({"key", "Escape"});
        if (way == 2) Do({"key", "F4", "--alt"});
        EXPECT_FALSE(Has(kUpdateCaption));
        EXPECT_EQ(Enabled(), "eeeeeee");
        EXPECT_EQ(Ini(), before);
    }
    Click(16, 16);
    ASSERT_TRUE(Has(kAddCaption));
    Do({"type", "never"});
    Do({"key", "Escape"});
    EXPECT_EQ(Ini(), before);
}

TEST_F(Commands, AFullTableSaysSoAndKeepsTheDialog) {
    std::string ini = "[MemoText]\r\n";
    for (int i = 0; i < 50; i++)
        ini += "Memo" + std::to_string(i) + "=m" + std::to_string(i) + "\r\n";
    WriteIni(ini);
    Start();
    Click(16, 16);
    Do({"type", "one too many"});
    Do({"key", "Return"});
    // The message box, captioned with the title, over the dialog that keeps the text.
    EXPECT_TRUE(Has("Orvandel's Notepad"));
    Do({"key", "Return"});
    EXPECT_TRUE(Has(kAddCaption));
    EXPECT_EQ(EditText(), "one too many");
    Do({"key", "Escape"});
    EXPECT_FALSE(Has(kAddCaption));
    EXPECT_EQ(Saved("Memo49"), "m49");
}

TEST_F(Commands, MessagesFromOutsideNeverOpenASecondOrABadDialog) {
    WriteIni(kThreeMemos);
    Start();
    unsigned main = MainButton();
    EXPECT_EQ(SendTo(main, MEMO_OPENUPDATE, 50, 0), 1);
    EXPECT_EQ(SendTo(main, MEMO_OPENUPDATE, 65535, 0), 1);
    EXPECT_FALSE(Has(kUpdateCaption));
    EXPECT_FALSE(Has(kAddCaption));
    EXPECT_EQ(Enabled(), "eeeeeee");

    EXPECT_EQ(SendTo(main, MEMO_OPENUPDATE, 1, 0), 1);
    EXPECT_EQ(EditText(), "Bravo");
    EXPECT_EQ(SendTo(main, MEMO_OPENADD, 0, 0), 1);
    EXPECT_EQ(SendTo(main, MEMO_OPENUPDATE, 2, 0), 1);
    auto list = Windows();
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](const WindowInfo& w) {
                                return w.text == kUpdateCaption || w.text == kAddCaption;
                            }),
              1);
    EXPECT_EQ(EditText(), "Bravo");
}

TEST_F(Commands, AReloadClosesAnOpenDialogAsCancel) {
    WriteIni(kThreeMemos);
    Start();
    Click(25, 56 + 8, {"--double"});
    ASSERT_EQ(EditText(), "Bravo");
    WriteIni("[MemoText]\r\nMemo0=Xray\r\nMemo1=Yankee\r\n");
    EXPECT_EQ(SendDesktop(MEMO_RELOAD, 0, 0), 1);
    EXPECT_FALSE(Has(kUpdateCaption));
    EXPECT_EQ(Enabled(), "eeeeeee");
    EXPECT_EQ(IniValue("MemoText", "Memo1"), "Yankee");
}

TEST_F(Commands, TheExitQuestionFromTheClickAndFromTheMenu) {
    WriteIni(kThreeMemos);
    Start("640x480", "1995-12-25", {});  // the session outlives the program
    Do({"exec", "VORNALIS"});
    Click(176, 16);
    EXPECT_TRUE(Has("Orvandel's Notepad"));
    EXPECT_EQ(Enabled(), "-------");
    Do({"key", "Escape"});
    EXPECT_EQ(Enabled(), "eeeeeee");

    // From the menu only the main button waits; the others still take the mouse.
    Click(16, 16, {"--right"});
    ClickMenuItem(5);  // "Exit"
    EXPECT_TRUE(Has("Orvandel's Notepad"));
    EXPECT_EQ(Enabled(), "eeeeee-");
    Do({"key", "Return"});
    EXPECT_TRUE(WindowsOf("MemoCmpButtonClass").empty());
    EXPECT_EQ(Screenshot().at(20, 36), kTeal);
    EXPECT_EQ(End(), 0);
    EXPECT_EQ(IniValue("MemoText", "Memo0"), "Alpha");
}

TEST_F(Commands, TheLauncherStartsItsEntriesFromTheButtonAndTheMenu) {
    // Host programs that write their arguments next to themselves.
    fs::create_directories(Dir() / "bin");
    for (const char* name : {"vprobe", "vprobe2"}) {
        fs::path probe = Dir() / "bin" / name;
        {
            std::ofstream out(probe);
            out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out\"\n";
        }
        fs::permissions(probe, fs::perms::owner_all);
    }
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((Dir() / "bin").string() + ":" + path).c_str(), 1);
    WriteIni(kThreeMemos +
             "[AddCmd]\r\nCmdName0=Probe\r\nCmdLine0=vprobe one \"two three\"\r\n"
             "CmdName1=Second\r\nCmdLine1=vprobe2 ;$(x)\r\n");
    Start();
    setenv("PATH", path.c_str(), 1);

    auto wait_for = [](const fs::path& f) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(f) || fs::file_size(f) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    fs::path out = Dir() / "bin" / "vprobe.out";

    Click(144, 16);  // Kic: the launcher menu, first entry
    ClickMenuItem(0);
    ASSERT_TRUE(wait_for(out));
    std::ifstream in(out);
    std::string a, b;
    std::getline(in, a);
    std::getline(in, b);
    EXPECT_EQ(a, "one");
    EXPECT_EQ(b, "two three");

    // The second entry through the right-click menu's launcher submenu, forwarded by the main
    // button; the command line reaches the program as it is, never through a shell.
    Click(80, 16, {"--right"});
    ClickMenuItem(5, true);  // "Program launcher"
    ClickMenuItem(1);        // "Second"
    EXPECT_TRUE(WindowsOf("#32768").empty());
    fs::path out2 = Dir() / "bin" / "vprobe2.out";
    ASSERT_TRUE(wait_for(out2));
    std::ifstream in2(out2);
    std::getline(in2, a);
    EXPECT_EQ(a, ";$(x)");
    // The information items start nothing.
    EXPECT_EQ(SendTo(MainButton(), WM_COMMAND_, 0, 0), 1);
}

TEST_F(Commands, TheLauncherStartsTheColourSetterInTheSameSession) {
    if (!fs::exists(fs::path(W16_COMMAND).parent_path() / "TELMIRA.EXE")) {
        GTEST_SKIP() << "TELMIRA.EXE is not built in this tree";
    }
    WriteIni(kThreeMemos + "[AddCmd]\r\nCmdName0=Colours\r\nCmdLine0=TELMIRA.EXE\r\n");
    Start();
    Click(144, 16);
    ClickMenuItem(0);
    bool found = false;
    for (const auto& w : Windows()) found = found || w.module.find("TELMIRA") == 0;
    EXPECT_TRUE(found);
}

TEST_F(Commands, DisplayOnlyOnIconFromTheMenu) {
    WriteIni(kThreeMemos);
    Start();
    EXPECT_EQ(SendTo(MainButton(), WM_COMMAND_, 4101, 0), 1);
    EXPECT_EQ(Screenshot().at(20, 36), kTeal);
    EXPECT_EQ(Saved("DspTime"), "1");
    EXPECT_EQ(SendTo(MainButton(), WM_COMMAND_, 4101, 0), 1);
    EXPECT_EQ(Screenshot().at(20, 36), kWhite);
    EXPECT_EQ(Saved("DspTime"), "0");
}

TEST_F(Commands, GoldenScreensOfTheDialogsAndTheMenu) {
    WriteIni(kThreeMemos + "[AddCmd]\r\nCmdName0=Probe\r\nCmdLine0=vprobe\r\n");
    Start();
    Click(16, 16);
    Do({"type", "A new memo"});
    ExpectGolden(Screenshot(), "add_dialog");
    Do({"key", "Escape"});
    Click(25, 36 + 8, {"--double"});
    ExpectGolden(Screenshot(), "update_dialog");
    Do({"key", "Escape"});
    Click(80, 16, {"--right"});
    ClickMenuItem(5, true);
    ExpectGolden(Screenshot(), "popup_menu");
    Click(600, 400);  // outside: the menu closes, nothing chosen
    EXPECT_TRUE(WindowsOf("#32768").empty());
}

}  // namespace
}  // namespace vornalis_test
