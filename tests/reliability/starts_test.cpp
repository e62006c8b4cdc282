// Program starts as an attack: many starts of a program that ends at once leave the session no
// bigger, a signal at any moment of a start ends the session in time, and a start or a client
// refused for want of a thread is told, never an abort.
// W16_ATTACK_STARTS sets how many starts the leak case makes (the long run: 100000).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "attack_client.h"
#include "reliability_fixture.h"

namespace reliability_test {
namespace {

class Starts : public FaultSession {
  protected:
    fs::path Socket() const { return Dir() / "run" / "w16" / (name_ + ".sock"); }

    // The resident memory of the session process, in kB.
    long RssKb() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

    // Starts TESTAPP (which ends at once) `n` times on one connection; false at the first start
    // that fails.
    bool StartAndEnd(long n) const {
        int fd = Connect(Socket());
        if (fd < 0) return false;
        bool ok = true;
        for (long i = 0; i < n && ok; ++i) {
            static const std::string req = "exec TESTAPP quit 0 0\n";
            ok = ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size());
            std::string answer =
                ok ? ReadAnswer(fd, std::chrono::steady_clock::now() + std::chrono::seconds(8))
                   : "";
            // An instance handle above 32, then ok.
            ok = ok && answer.rfind("| ", 0) == 0 && std::stol(answer.substr(2)) > 32 &&
                 answer.ends_with("ok\n");
            if (!ok) ADD_FAILURE() << "start " << i << ": " << answer;
        }
        ::close(fd);
        return ok;
    }
};

TEST_F(Starts, EndedProgramsLeaveTheSessionNoBigger) {
    const long count = Count("W16_ATTACK_STARTS", 4000);
    WriteIni(kThreeMemos);
    // In a sanitized build, freed memory waits in the sanitizer's quarantine and would count as
    // grown: none is kept for this session (the setting means nothing to other builds).
    setenv("ASAN_OPTIONS",
           "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:detect_stack_use_after_return=0",
           1);
    Start();
    unsetenv("ASAN_OPTIONS");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StartAndEnd(1000));
    const long after_first = RssKb();
    ASSERT_TRUE(StartAndEnd(count - 1000));
    const long after_all = RssKb();
    std::printf("[ starts ] RSS after 1000 starts: %ld kB, after %ld: %ld kB (x%.3f)\n",
                after_first, count, after_all, double(after_all) / double(after_first));
    // At most 5 % more, and a megabyte for what the allocator's arenas take as threads come and
    // go under load; 3000 starts of a leak of a record per start (1.5 kB) are 4.4 MB.
    EXPECT_LE(after_all, after_first * 105 / 100 + 1024);
    EXPECT_EQ(WindowsOf("TestAppWindow").size(), 0u);
    EXPECT_EQ(End(), 0);
}

TEST_F(Starts, ASignalAtAnyMomentOfTheStartEndsTheSessionWithinFiveSeconds) {
    using Clock = std::chrono::steady_clock;
    WriteIni(kThreeMemos);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        for (int delay_ms : {0, 1, 3, 6, 10, 15, 25, 40, 70, 120, 250}) {
            SCOPED_TRACE(std::to_string(sig) + " after " + std::to_string(delay_ms) + " ms");
            std::vector<std::string> argv = {W16_COMMAND, "run", "--headless", "--root", Root(),
                                             "--session", name_, "VORNALIS",   "TELMIRA"};
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 2, (Dir() / "w16.log").c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0600);
            pid_t pid = -1;
            ASSERT_EQ(posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ), 0);
            posix_spawn_file_actions_destroy(&fa);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            ::kill(pid, sig);
            auto signalled = Clock::now();
            int status = 0;
            pid_t done = 0;
            while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
                   Clock::now() - signalled < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (done == 0) {
                ADD_FAILURE() << "still running 5 s after the signal";
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
            // Ctrl+C asks the programs, and TELMIRA may be asked before it can answer: a
            // session that is still there then is ended by the next signal, as a person does.
        }
    }
    bool ok = false;
    EXPECT_EQ(MemoTexts(Ini(), &ok).size(), 3u);
    EXPECT_TRUE(ok);
}

TEST_F(Starts, AThreadThatCannotBeMadeIsRefusedNeverAnAbort) {
    const fs::path budget = Dir() / "thread-budget";
    setenv("LD_PRELOAD", THREAD_BUDGET_LIB, 1);
    setenv("W16_TEST_THREAD_BUDGET", budget.c_str(), 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);  // the preload comes first
    WriteIni(kThreeMemos);
    Start();
    unsetenv("LD_PRELOAD");
    unsetenv("W16_TEST_THREAD_BUDGET");
    unsetenv("ASAN_OPTIONS");
    ASSERT_FALSE(HasFatalFailure());
    auto allow = [&](int threads) { std::ofstream(budget) << threads << "\n"; };
    struct Case {
        int threads;  // how many can still be made
        const char* request;
        const char* answer;
    };
    const Case cases[] = {
        // The client's own thread, and none for the program: WinExec's 8, out of memory.
        {1, "exec TESTAPP quit 0 0", "| 8\nok\n"},
        {1, "exec TELMIRA", "| 8\nok\n"},
        // Not even one for the client: it is told.
        {0, "idle", "error the session cannot start a thread for this client\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        allow(c.threads);
        EXPECT_EQ(Request(Socket(), c.request), c.answer);
    }
    fs::remove(budget);
    EXPECT_TRUE(StartAndEnd(1));
    EXPECT_TRUE(AddMemo("after the refusals"));
    EXPECT_EQ(End(), 0);
    EXPECT_EQ(IniValue("MemoText", "Memo3"), "after the refusals");
}

}  // namespace
}  // namespace reliability_test
