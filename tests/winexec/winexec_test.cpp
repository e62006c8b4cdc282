// WinExec: command lines split like DOS's, modules started through the session core's starter,
// host programs started without a shell and detached, and Windows' error codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "kernel/winexec.h"
#include "core/session.h"
#include "test_session.h"

namespace fs = std::filesystem;
using w16::split_dos_command_line;

// Each line is written as a C++ literal, so its escapes come off first: the sixth argument case
// reaches the splitter as a\"b, where the backslash makes the quote a letter. A blank line gives
// no words, yet a quoted empty string gives one empty word. In "say ""hi""" the first quote opens
// a group, each doubled quote inside leaves one quote, and the last closes it: say "hi".
TEST(DosCommandLine, SplitsAsTheCRuntimeDoes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"notepad", {"notepad"}},
        {"  notepad   memo.txt\tb ", {"notepad", "memo.txt", "b"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"\"", {"prog", ""}},
        {"prog \"unclosed quote", {"prog", "unclosed quote"}},
        {"prog a\\\"b", {"prog", "a\"b"}},                  // \" is a literal quote
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},          // \\" is one backslash, then a group
        {"prog C:\\DIR\\FILE", {"prog", "C:\\DIR\\FILE"}},  // lone backslashes are literal
        {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
        {"prog ;|&$(x)`y`>z<w*?", {"prog", ";|&$(x)`y`>z<w*?"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_dos_command_line(c.line), c.words) << "line: [" << c.line << "]";
    }
}

class WinExecTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The drive is a folder of the test's directory, which also takes the probe's report.
        test_.emplace([](w16::SessionOptions& o) { o.root = o.root / "root"; }, "w16-winexec");
        dir_ = test_->root();
        // Borrowed from test_, so it is valid only until TearDown resets that.
        session_ = &test_->session();
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The probe's directory goes first, so the bare name winexec_probe is found there; the old
        // PATH stays behind it.
        setenv("PATH", (std::string(W16_PROBE_DIR) + ":" + old_path_).c_str(), 1);
        setenv("W16_PROBE_OUT", (dir_ / "probe.out").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("W16_PROBE_OUT");
        unsetenv("W16_PROBE_FD");
        test_.reset();
        session_ = nullptr;
    }

    // Waits for the host processes WinExec started to end, then returns what the probe wrote.
    std::string probe_report() {
        // The probe creates its report before filling it, so reading before it has exited could
        // give a partial one.
        for (pid_t pid : session_->exec().children) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
        // These pids have been reaped and the system may reuse them, so they must not be waited
        // for again.
        session_->exec().children.clear();
        std::ifstream in(dir_ / "probe.out");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir_;
    std::string old_path_;
    std::optional<w16::test::TestSession> test_;
    w16::Session* session_ = nullptr;
};

TEST_F(WinExecTest, HostProgramGetsShellMetacharactersUnchanged) {
    // Only double quotes group words: "a b" arrives as one argument, while $(touch pwned) is cut
    // at its blank into two. A shell would have run touch instead.
    const char* line =
        "winexec_probe \"a b\" ;touch${IFS}pwned $(touch pwned) `touch pwned` |cat >pwned "
        "&& * 'q' C:\\WINDOWS %PATH%";
    EXPECT_GT(WinExec(line, SW_SHOW), 32);
    std::string report = probe_report();
    // Keeps just the arg: lines, since the probe writes setsid: straight after the last of them.
    EXPECT_EQ(report.substr(0, report.find("setsid:")),
              "arg:a b\narg:;touch${IFS}pwned\narg:$(touch\narg:pwned)\narg:`touch\n"
              "arg:pwned`\narg:|cat\narg:>pwned\narg:&&\narg:*\narg:'q'\narg:C:\\WINDOWS\n"
              "arg:%PATH%\n");
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(WinExecTest, HostProgramIsDetachedFromTheSession) {
    int fd = open("/dev/zero", O_RDONLY);  // not close-on-exec: only WinExec can keep it out
    // Descriptors 0 to 2 are the standard streams, which the probe should find open on /dev/null;
    // a number among them would be reported as inherited.
    ASSERT_GE(fd, 3);
    setenv("W16_PROBE_FD", std::to_string(fd).c_str(), 1);
    EXPECT_GT(WinExec("winexec_probe", SW_SHOW), 32);
    std::string report = probe_report();
    close(fd);
    EXPECT_NE(report.find("setsid:1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("null:111\n"), std::string::npos) << report;
    EXPECT_NE(report.find("inherited:0\n"), std::string::npos) << report;
}

TEST_F(WinExecTest, FailuresGiveWindowsErrorCodes) {
    struct Case {
        const char* line;
        UINT result;
    };
    const Case cases[] = {
        {"no-such-program-w16 arg", 2}, {"", 2}, {"   ", 2},
        {"C:\\WINDOWS\\NOSUCH.EXE", 2},  // a DOS path that names no module
        {"/nonexistent-dir/prog", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(WinExec(c.line, SW_SHOW), c.result) << c.line;
    EXPECT_EQ(WinExec(nullptr, SW_SHOW), 2);
    fs::path plain = dir_ / "not-executable";
    // The temporary stream closes at the end of this statement, so the file is complete, without
    // execute permission, before WinExec is given it.
    std::ofstream(plain) << "data\n";
    // Results up to 32 mean failure; the exact code is left open here.
    EXPECT_LE(WinExec(plain.c_str(), SW_SHOW), 32);
    EXPECT_TRUE(session_->exec().children.empty());
}

TEST_F(WinExecTest, ModulesGoToTheSessionStarterFirst) {
    struct Call {
        std::string name, tail;
        UINT show;
    };
    std::vector<Call> calls;
    // A value from the starter becomes WinExec's result, even an error such as 11; nullopt means
    // no such module, and the search goes on to host programs.
    session_->exec().set_module_starter(
        [&](std::string_view name, std::string_view tail, UINT show) -> std::optional<UINT> {
            calls.push_back({std::string(name), std::string(tail), show});
            // The name keeps the caller's case and gains .EXE when it has no extension, so telmira
            // arrives as telmira.EXE.
            if (name == "TELMIRA.EXE" || name == "telmira.EXE") return 0x1234;
            if (name == "BROKEN.EXE") return 11;
            return std::nullopt;
        });
    EXPECT_EQ(WinExec("TELMIRA", SW_SHOW), 0x1234);
    EXPECT_EQ(WinExec("  telmira   /a  \"b c\" ", SW_SHOWNORMAL), 0x1234);
    EXPECT_EQ(WinExec("C:\\WINDOWS\\TELMIRA.EXE x", SW_SHOW), 0x1234);
    EXPECT_EQ(WinExec("BROKEN", SW_SHOW), 11);
    EXPECT_EQ(WinExec("no-such-program-w16", SW_SHOW), 2);  // neither a module nor on PATH
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].name, "TELMIRA.EXE");
    EXPECT_EQ(calls[0].tail, "");
    EXPECT_EQ(calls[1].name, "telmira.EXE");
    // Blanks before the tail are dropped, but those inside and after it stay, as do the quotes: a
    // starter gets the raw text, not split words.
    EXPECT_EQ(calls[1].tail, "/a  \"b c\" ");
    EXPECT_EQ(calls[1].show, SW_SHOWNORMAL);
    // The directory has been taken off the DOS path, and .EXE was not added a second time.
    EXPECT_EQ(calls[2].name, "TELMIRA.EXE");
    EXPECT_EQ(calls[2].tail, "x");
    EXPECT_EQ(calls[4].name, "no-such-program-w16.EXE");
}
