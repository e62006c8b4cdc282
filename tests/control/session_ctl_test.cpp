// Every w16 ctl command against a real headless session running the probe program, each from a
// process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "display/png.h"
#include "session_fixture.h"

namespace w16::test {
namespace {

using Lines = std::vector<std::string>;

// The probe program on a virtual clock and a screen of fixed size. The tests rely on both: advance
// moves the clock, and the screenshot and mouse positions assume 640 by 480.
struct ProbeSession : W16Process {
    ProbeSession() : W16Process({"--clock", "virtual", "--screen", "640x480", "INPUTPROBE"}) {}
};

TEST(CtlSession, WindowsListsEveryWindowWithItsPlaceFlagsAndModule) {
    ProbeSession s;
    ASSERT_TRUE(s.running()) << s.session_stderr();
    Outcome r = s.ctl({"windows"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream in(r.out);
    Lines lines;
    // Cuts each line after its first tab, which drops the handle.
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(l.find('\t') + 1));
    // Handles vary; parent, class, text, place, flags and module do not.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_NE(r.out.find("ProbeMain\tProbe A\t100\t100\t200\t100\tve\tINPUTPROBE.EXE"),
              std::string::npos)
        << r.out;
    // B is created at 120,10 inside A, which stands at 100,100, so its place is listed in screen
    // coordinates: 220,110.
    EXPECT_NE(r.out.find("ProbePlain\tProbe B\t220\t110\t60\t40\tve\tINPUTPROBE.EXE"),
              std::string::npos);
    // C is created with WS_DISABLED, so it lacks the e that the other two show.
    EXPECT_NE(r.out.find("ProbePlain\tProbe C\t400\t100\t100\t100\tv\tINPUTPROBE.EXE"),
              std::string::npos);
}

TEST(CtlSession, MouseMessagesGoWhereWindowsWouldSendThem) {
    ProbeSession s;
    ASSERT_TRUE(s.running()) << s.session_stderr();
    // Drops what was logged during the start, such as the focus change, so that the next call
    // returns only the lines of the move.
    s.new_log();
    ASSERT_EQ(s.ctl({"move", "110", "120"}).status, 0);
    // Screen point 110,120 is 10,20 inside A. WM_SETCURSOR comes first and carries the hit code 1,
    // for the client area, and the mouse message that caused it.
    EXPECT_EQ(s.new_log(),
              (Lines{"A WM_SETCURSOR A 1 0x0200", "A WM_MOUSEMOVE 0x0000 10,20 shift=0"}));
    // The child's class has no CS_DBLCLKS: --double gives two plain presses.
    ASSERT_EQ(s.ctl({"click", "230", "120", "--double"}).status, 0);
    // The pointer moved to B, so cursor messages may come between the presses; only the others are
    // compared. 230,120 is 10,10 inside B.
    Lines b;
    for (auto& l : s.new_log())
        if (l.find("SETCURSOR") == std::string::npos) b.push_back(l);
    EXPECT_EQ(
        b, (Lines{"B WM_LBUTTONDOWN 0x0001 10,10 shift=0", "B WM_LBUTTONUP 0x0000 10,10 shift=0",
                  "B WM_LBUTTONDOWN 0x0001 10,10 shift=0", "B WM_LBUTTONUP 0x0000 10,10 shift=0"}));
    ASSERT_EQ(s.ctl({"click", "110", "120", "--double"}).status, 0);
    Lines a;
    // The search starts at index 2 to pass the space after the window's letter, so "A WM_LBUTTONUP
    // 0x0000 10,20 shift=0" is cut to "A WM_LBUTTONUP".
    for (auto& l : s.new_log())
        if (l.find("BUTTON") != std::string::npos) a.push_back(l.substr(0, l.find(' ', 2)));
    // A's class has CS_DBLCLKS, so the second press arrives as WM_LBUTTONDBLCLK in place of
    // WM_LBUTTONDOWN.
    EXPECT_EQ(
        a, (Lines{"A WM_LBUTTONDOWN", "A WM_LBUTTONUP", "A WM_LBUTTONDBLCLK", "A WM_LBUTTONUP"}));
    // Two clicks never make a double click, however quick.
    ASSERT_EQ(s.ctl({"click", "110", "120"}).status, 0);
    ASSERT_EQ(s.ctl({"click", "110", "120"}).status, 0);
    for (auto& l : s.new_log()) EXPECT_EQ(l.find("DBLCLK"), std::string::npos) << l;
    // The disabled window gets nothing, not even WM_SETCURSOR.
    ASSERT_EQ(s.ctl({"click", "450", "150", "--right"}).status, 0);
    // 450,150 lies in C, which covers 400 to 500 across and 100 to 200 down, and outside A and B.
    EXPECT_TRUE(s.new_log().empty());
}

TEST(CtlSession, CaptureKeepsTheMouseAndShiftShowsDuringADrag) {
    ProbeSession s;
    ASSERT_TRUE(s.running()) << s.session_stderr();
    Outcome w = s.ctl({"windows"});
    std::string a = w.out.substr(0, 6);                            // the first window is A
    // 0x0401 is WM_USER+1, and the 1 printed is the probe's return value.
    ASSERT_EQ(s.ctl({"send", a, "0x0401", "0", "0"}).out, "1\n");  // A captures the mouse
    s.new_log();
    ASSERT_EQ(s.ctl({"down", "110", "120", "--shift"}).status, 0);
    ASSERT_EQ(s.ctl({"move", "600", "400", "--shift"}).status, 0);
    ASSERT_EQ(s.ctl({"up", "600", "400"}).status, 0);
    // 0x0005 is MK_LBUTTON (1) plus MK_SHIFT (4). 600,400 lies outside A, so only the capture
    // brings these messages to it, at 600-100 and 400-100. The release comes without --shift and
    // after the button went up, hence 0x0000.
    EXPECT_EQ(s.new_log(), (Lines{"A WM_LBUTTONDOWN 0x0005 10,20 shift=1",
                                  "A WM_MOUSEMOVE 0x0005 500,300 shift=1",
                                  "A WM_LBUTTONUP 0x0000 500,300 shift=0"}));
    // WM_USER+2 releases the capture, so the next move goes to whatever lies under the pointer.
    ASSERT_EQ(s.ctl({"send", a, "0x0402", "0", "0"}).status, 0);
    ASSERT_EQ(s.ctl({"move", "600", "400"}).status, 0);
    EXPECT_TRUE(s.new_log().empty());  // the desktop has it now
}

TEST(CtlSession, KeysAndTypedTextReachTheFocusWindow) {
    ProbeSession s;
    ASSERT_TRUE(s.running()) << s.session_stderr();
    s.new_log();
    ASSERT_EQ(s.ctl({"key", "a"}).status, 0);
    // The key messages carry the virtual key 0x41, the same for a and A; WM_CHAR carries the
    // character, 0x61 for the small letter.
    EXPECT_EQ(s.new_log(), (Lines{"A WM_KEYDOWN 0x0041", "A WM_CHAR 0x0061", "A WM_KEYUP 0x0041"}));
    ASSERT_EQ(s.ctl({"key", "x", "--alt"}).status, 0);
    // Alt is pressed first (0x12) and released last, so x arrives as system key messages with
    // WM_SYSCHAR in place of WM_CHAR.
    EXPECT_EQ(s.new_log(),
              (Lines{"A WM_SYSKEYDOWN 0x0012", "A WM_SYSKEYDOWN 0x0058", "A WM_SYSCHAR 0x0078",
                     "A WM_SYSKEYUP 0x0058", "A WM_SYSKEYUP 0x0012"}));
    ASSERT_EQ(s.ctl({"type", "\xE6\xBC\xA2!"}).status, 0);  // 漢!
    // The typed UTF-8 reaches the program as Shift-JIS, one WM_CHAR for each byte: 0x8A and 0xBF
    // for the kanji, then 0x21.
    EXPECT_EQ(s.new_log(), (Lines{"A WM_CHAR 0x008A", "A WM_CHAR 0x00BF", "A WM_CHAR 0x0021"}));
}

TEST(CtlSession, SendDateAdvanceExecScreenshotIdleAndErrors) {
    ProbeSession s;
    ASSERT_TRUE(s.running()) << s.session_stderr();
    std::string a = s.ctl({"windows"}).out.substr(0, 6);
    // WM_USER+3 returns 12345, which shows that ctl prints the window's own result in decimal.
    EXPECT_EQ(s.ctl({"send", a, "0x403", "0", "0"}).out, "12345\n");
    // 0x000C is WM_SETTEXT, whose lParam is a pointer; a number given on a command line cannot be
    // a valid one.
    Outcome refused = s.ctl({"send", "desktop", "0x000C", "0", "0"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "w16: send: message 0x000C carries a pointer or a structure; refused\n");
    EXPECT_EQ(s.ctl({"send", "0x7777", "16", "0", "0"}).status, 1);
    EXPECT_EQ(s.ctl({"date", "2025-03-01"}).status, 0);
    // February 2025 has 28 days, so the date must be refused and not carried over into March.
    EXPECT_EQ(s.ctl({"date", "2025-02-30"}).status, 1);
    EXPECT_EQ(s.ctl({"advance", "60000"}).status, 0);
    // The 2 printed matches WinExec's code for a file not found; the command itself still goes
    // through.
    EXPECT_EQ(s.ctl({"exec", "NOSUCHPROGRAM"}).out, "2\n");
    EXPECT_EQ(s.ctl({"idle"}).status, 0);
    fs::path shot = s.dir() / "shot.png";
    ASSERT_EQ(s.ctl({"screenshot", shot.string()}).status, 0);
    std::ifstream f(shot, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    ASSERT_TRUE(decode_png(bytes, &w, &h, &px));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // Pixels are stored row by row, so this is column 20 of row 400, index 256,020. It lies left
    // of A, which starts at 100, and below its bottom edge at 200.
    EXPECT_EQ(px[400 * 640 + 20], 0x008080u);  // the desktop, teal
    Outcome bad = s.ctl({"frobnicate"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "w16: unknown command 'frobnicate'\n");
    // A missing argument gives 2 and an unreachable session 3, while a command the session refuses
    // gives 1.
    EXPECT_EQ(s.ctl({"screenshot"}).status, 2);
    EXPECT_EQ(s.ctl({"--session", "nobody", "idle"}).status, 3);
    // Ending: every window agrees, the session goes.
    Outcome end = s.ctl({"end"});
    EXPECT_EQ(end.out, "ended\n");
    EXPECT_EQ(s.wait(), 0);
    EXPECT_FALSE(fs::exists(s.socket()));
}

TEST(CtlSession, ASecondSessionOfTheSameNameIsRefusedAndSignalsEndTheSession) {
    ProbeSession s;
    ASSERT_TRUE(s.running()) << s.session_stderr();
    // This run gives no --session, so it asks for the same default name as the one already
    // running.
    Outcome second = s.w16({"run", "--headless", "--root", (s.dir() / "root").string()});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find("already running"), std::string::npos) << second.out;
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait(), 0);
}

TEST(CtlSession, CtrlCAndEndCanBeCalledOffTheHostGoingDownCannot) {
    ProbeSession s;
    ASSERT_TRUE(s.running()) << s.session_stderr();
    std::string a = s.ctl({"windows"}).out.substr(0, 6);
    // WM_USER+4 with wParam 1 makes A answer 0 to WM_QUERYENDSESSION from here on, and nothing in
    // this test sets it back.
    ASSERT_EQ(s.ctl({"send", a, "0x0404", "1", "0"}).out, "1\n");
    EXPECT_EQ(s.ctl({"end"}).out, "called off\n");
    s.signal(SIGINT);
    EXPECT_EQ(s.ctl({"idle"}).status, 0);  // answered: the session goes on
    EXPECT_EQ(s.ctl({"end"}).out, "called off\n");
    // A still refuses, yet SIGHUP must end the session with status 0: it does not ask the windows,
    // where SIGINT and end do.
    s.signal(SIGHUP);
    EXPECT_EQ(s.wait(), 0);
    std::string err = s.session_stderr();
    // Each calling off names the program and how to end without asking.
    EXPECT_NE(err.find("INPUTPROBE called the end off, and its window is in front; SIGTERM ends "
                       "the session without asking"),
              std::string::npos)
        << err;
}

TEST(CtlSession, WithoutADisplayTheSessionSaysItRunsHeadless) {
    W16Process s({"--session", "quiet"}, {}, {}, /*headless=*/false);
    // The session has a name of its own, so ctl must give it too.
    Outcome idle = s.ctl({"--session", "quiet", "idle"});
    EXPECT_EQ(idle.status, 0) << idle.out;
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait(), 0);
    std::string err = s.session_stderr();
    EXPECT_NE(err.find("no display reachable"), std::string::npos) << err;
    EXPECT_NE(err.find("'w16 ctl --session quiet screenshot FILE.png'"), std::string::npos) << err;
    EXPECT_NE(err.find("Ctrl+C"), std::string::npos) << err;
    // Exactly one newline: the whole notice must fit on one line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(CtlSession, ADisplayThatDoesNotAnswerIsAFailureNeverAnInvisibleSession) {
    // No X server listens on display 97; SDL's offscreen and dummy drivers show nothing and
    // are never taken, not even when named.
    struct Case {
        std::vector<std::string> env;
        bool fails;
    };
    const Case cases[] = {
        {{"DISPLAY=:97"}, true},
        {{"DISPLAY=:97", "SDL_VIDEODRIVER=offscreen"}, true},
        {{"DISPLAY=:97", "SDL_VIDEODRIVER=dummy"}, true},
        {{"SDL_VIDEODRIVER=offscreen"}, false},  // no display set: headless, as said
    };
    for (const Case& c : cases) {
        // SDL's failed start leaves libdbus's connection behind, which is not ours to free.
        std::vector<std::string> env = c.env;
        // The option goes into the copy, so c.env keeps only the case's own settings and its last
        // entry can label a failure.
        env.push_back("LSAN_OPTIONS=detect_leaks=0");
        W16Process s({"--session", "blind"}, {}, env, /*headless=*/false);
        std::string what = c.env.back();
        if (c.fails) {
            // Its socket may show for a moment: the session is made while the display opens.
            EXPECT_EQ(s.wait(), 1) << what;
            std::string err = s.session_stderr();
            EXPECT_NE(err.find("the X display ':97' does not answer"), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(s.ctl({"--session", "blind", "idle"}).status, 0) << what;
            s.signal(SIGTERM);
            EXPECT_EQ(s.wait(), 0) << what;
            // With no display named, running headless is right, but the session must say so.
            EXPECT_NE(s.session_stderr().find("runs headless"), std::string::npos) << what;
        }
    }
}

TEST(CtlSession, TheSocketOfAKilledSessionIsTakenOverByTheNextOne) {
    ProbeSession s;
    ASSERT_TRUE(s.running()) << s.session_stderr();
    // SIGKILL cannot be caught, so the session gets no chance to remove its socket file.
    s.signal(SIGKILL);
    s.wait(/*killed=*/true);
    ASSERT_TRUE(fs::exists(s.socket()));  // left behind
    // The file exists but nobody listens behind it, which must count as an unreachable session and
    // give status 3.
    EXPECT_EQ(s.ctl({"idle"}).status, 3);
    // A new session of the same name, with the same runtime directory.
    fs::path root = s.dir() / "root2";
    std::vector<std::string> args = {"run", "--headless", "--root", root.string()};
    std::string bin = W16_BINARY;
    pid_t pid = -1;
    std::vector<char*> argv = {bin.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The same runtime directory leads to the same socket path, which is what forces the takeover.
    // This is the only variable the new process gets.
    std::string env_runtime = "XDG_RUNTIME_DIR=" + (s.dir() / "run").string();
    std::vector<char*> envp = {env_runtime.data(), nullptr};
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    Outcome idle;
    // Status 3 means that nothing answers yet. Any other status ends the wait, and after 500 tries
    // the check below fails on the last outcome.
    for (int attempt = 0; attempt < 500; ++attempt) {  // until the new session answers
        idle = s.ctl({"idle"});
        if (idle.status != 3) break;
    }
    EXPECT_EQ(idle.status, 0) << idle.out;
    EXPECT_EQ(s.ctl({"end"}).out, "ended\n");
    int status = 0;
    ::waitpid(pid, &status, 0);
    // This process was spawned here and not by the fixture, so the test reaps it and checks its
    // status itself.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CtlSession, CommandLineErrorsAndHelp) {
    W16Process none({"--bogus"});
    EXPECT_EQ(none.wait(), 2);
    EXPECT_EQ(none.session_stderr(), "w16: unknown option '--bogus'\n");
    // A well-formed command line whose program cannot start gives 1, where a wrong option gives 2.
    W16Process missing({"NOSUCHPROGRAM"});
    EXPECT_EQ(missing.wait(), 1);
    EXPECT_NE(missing.session_stderr().find("cannot start NOSUCHPROGRAM"), std::string::npos);
    Outcome help = missing.w16({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: w16 run"), std::string::npos);
}

TEST(CtlSession, AProgramsOwnCommandStartsInTheRunningSessionOrInANewOne) {
    // bin/inputprobe: w16 under the name the probe's description gives, beside it.
    const std::string probe = (fs::path(W16_BINARY).parent_path() / "inputprobe").string();
    {
        W16Process first({}, probe);  // no session yet: a new one, on the virtual clock
        ASSERT_TRUE(first.running()) << first.session_stderr();
        // The listing has one line for each window, so counting newlines counts windows.
        auto count = [&] {
            std::string out = first.ctl({"windows"}).out;
            return std::count(out.begin(), out.end(), '\n');
        };
        EXPECT_EQ(count(), 3);
        EXPECT_EQ(first.ctl({"advance", "10"}).status, 0) << "the description's default clock";
        Outcome again = first.w16({}, probe);  // the running session starts it
        EXPECT_EQ(again.status, 0) << again.out;
        // Each start of the probe creates three windows, so a second one in the same session makes
        // six.
        EXPECT_EQ(count(), 6);
        EXPECT_EQ(first.ctl({"end"}).out, "ended\n");
        EXPECT_EQ(first.wait(), 0) << first.session_stderr();

        Outcome help = first.w16({"-h"}, probe);
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("The input probe of the tests, on drive /"), std::string::npos)
            << help.out;
        Outcome version = first.w16({"--version"}, probe);
        EXPECT_EQ(version.out, "inputprobe " W16_VERSION "\n");
        // A program's own command does not take this option, and the message names that command
        // where w16 itself would say w16.
        Outcome bad = first.w16({"--autostart", "on"}, probe);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "inputprobe: unknown option '--autostart'\n");
    }
    // A name that no program describes is no command.
    char tmpl[] = "/tmp/w16-link-XXXXXX";
    fs::path links = ::mkdtemp(tmpl);
    // The link runs the same binary under another name, and the name it is called by is what
    // selects the program.
    fs::create_symlink(W16_BINARY, links / "nosuchprogram");
    W16Process none({}, (links / "nosuchprogram").string());
    EXPECT_EQ(none.wait(), 2);
    EXPECT_NE(none.session_stderr().find("'nosuchprogram' is no command of this installation"),
              std::string::npos);
    // remove_all deletes the link itself and does not follow it to the binary.
    fs::remove_all(links);
}

}  // namespace
}  // namespace w16::test
