// The host's signals end the session as Windows' end does: VORNALIS saves what only its end
// writes (the display mode here), also with its memo dialog open.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "reliability_fixture.h"

namespace reliability_test {
namespace {

class Ending : public FaultSession {};

TEST_F(Ending, SigtermAndSighupSaveTheMemosAndTheDisplayMode) {
    struct Case {
        int sig;
        bool dialog_open;
    };
    for (Case c :
         {Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGTERM, true}, Case{SIGHUP, true}}) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.dialog_open ? ", dialog open" : ""));
        WriteIni(kThreeMemos + "DspMode=ON\r\n");
        Start();
        ASSERT_TRUE(AddMemo("added before the end"));
        ASSERT_TRUE(CycleDisplay());
        if (c.dialog_open) {
            ASSERT_TRUE(Try({"click", "16", "16"}));
            ASSERT_TRUE(Try({"type", "never confirmed"}));
        }
        ASSERT_EQ(::kill(pid_, c.sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
        pid_ = -1;
        EXPECT_TRUE(WIFEXITED(status)) << "the session did not end by itself";
        bool ok = false;
        auto memos = MemoTexts(Ini(), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(memos.size(), 4u);
        EXPECT_EQ(memos[3], "added before the end");
        EXPECT_EQ(IniValue("MemoText", "DspMode"), "ON2");
    }
}

// A program that holds the session for good (it never yields again) does not keep the host from
// going down: SIGTERM still ends the process within the end's limits, and what VORNALIS wrote
// before stays in MEMO.INI, whole.
TEST_F(Ending, SigtermEndsTheProcessWhileAProgramHoldsTheSession) {
    WriteIni(kThreeMemos);
    Start("640x480", "1995-12-25", {"VORNALIS", "TESTAPP hang"});
    ASSERT_TRUE(AddMemo("written before the hang"));
    // The hanging program's timer comes due on this advance, which then never comes back.
    std::vector<std::string> argv = {W16_COMMAND, "ctl", "--session", name_, "advance", "500"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t advance = -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    ASSERT_EQ(posix_spawn(&advance, args[0], &fa, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    const fs::path marker = Root() / "WINDOWS" / "HANG.INI";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(marker)) << "the program did not start hanging";

    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    int status = 0;
    pid_t ended = 0;
    // The end waits a few seconds for an answer and for the tasks, then goes on without them.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    ::kill(advance, SIGKILL);
    waitpid(advance, nullptr, 0);
    ASSERT_NE(ended, 0) << "SIGTERM did not end the session";
    EXPECT_TRUE(WIFEXITED(status));
    bool ok = false;
    auto memos = MemoTexts(Ini(), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(memos.size(), 4u);
    EXPECT_EQ(memos[3], "written before the hang");
}

}  // namespace
}  // namespace reliability_test
