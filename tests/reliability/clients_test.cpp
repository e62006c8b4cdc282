// Clients of the control socket as scripts and hostile peers are: a send into a modal loop, many
// clients at once, w16 ctl against a session that never answers, and SIGTERM while clients'
// sends are in flight, a session out of descriptors. W16_ATTACK_CLIENT_ROUNDS
// sets how many requests each of the 24 clients makes (the long run: 1000).
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "attack_client.h"
#include "reliability_fixture.h"

namespace reliability_test {
namespace {

class Clients : public FaultSession {
  protected:
    fs::path Socket() const { return Dir() / "run" / "w16" / (name_ + ".sock"); }
};

bool Answered(const std::string& answer) {
    return answer.ends_with("ok\n") || answer.rfind("error ", 0) == 0;
}

TEST_F(Clients, ASendIntoAModalLoopIsToldAndTheScriptAnswersTheBox) {
    WriteIni(kThreeMemos);
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        const char* what;
        const char* button_class;
        const char* message;  // sent to the button
        const char* lparam;
        const char* opens;  // the class of the window that the modal loop shows
    };
    const Case cases[] = {
        {"the popup menu (WM_RBUTTONDOWN)", "MemoAddButtonClass", "0x0204", "0x00100010", "#32768"},
        {"the exit box (MEMO_EXITQUERY)", "MemoExtButtonClass", "0x0503", "0", "#32770"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line =
            "send " + Hex(Handle(c.button_class)) + " " + c.message + " 0 " + c.lparam;
        EXPECT_EQ(Request(Socket(), line), "| modal\nok\n");
        // Every other client is served meanwhile, and sees what the loop shows.
        EXPECT_EQ(WindowsOf(c.opens).size(), 1u);
        EXPECT_TRUE(Try({"key", "Escape"}));
        EXPECT_TRUE(WindowsOf(c.opens).empty()) << "Escape did not close it";
    }
    EXPECT_EQ(End(), 0);
}

TEST_F(Clients, TwentyFourClientsAtOnceAreEachAnswered) {
    const long rounds = Count("W16_ATTACK_CLIENT_ROUNDS", 5);
    WriteIni(kThreeMemos);
    ASSERT_NO_FATAL_FAILURE(Start());
    const char* requests[] = {"windows", "idle", "send desktop 0x0452 0 3", "move 300 300"};
    std::atomic<long> answered{0}, failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 24; ++c) {
        clients.emplace_back([&, c] {
            for (long r = 0; r < rounds; ++r) {
                std::string answer = Request(Socket(), requests[(c + r) % 4]);
                if (answer.ends_with("ok\n"))
                    ++answered;
                else if (failed++ < 3)
                    ADD_FAILURE() << requests[(c + r) % 4] << ": " << answer;
            }
        });
    }
    for (auto& t : clients) t.join();
    std::printf("[ clients ] 24 clients x %ld requests: %ld answered, %ld not\n", rounds,
                answered.load(), failed.load());
    EXPECT_EQ(answered, 24 * rounds);
    EXPECT_EQ(End(), 0);
}

// A socket that takes connections and never answers: a session that hangs, as w16 ctl sees it.
class SilentSession {
  public:
    explicit SilentSession(const fs::path& path) {
        fs::create_directories(path.parent_path());
        fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(fd_, 8) == 0;
    }
    ~SilentSession() { ::close(fd_); }
    bool ok() const { return ok_; }

  private:
    int fd_ = -1;
    bool ok_ = false;
};

TEST_F(Clients, CtlEndsOnItsTimeoutAndOnCtrlCOrSigterm) {
    SilentSession silent(Socket());
    ASSERT_TRUE(silent.ok());
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    CtlResult r = vornalis_test::RunCommand(
        {W16_COMMAND, "ctl", "--session", name_, "--timeout", "1", "idle"});
    EXPECT_EQ(r.status, 4) << "the exit status says timeout";
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));

    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        std::string session = name_;
        char* argv[] = {const_cast<char*>(W16_COMMAND), const_cast<char*>("ctl"),
                        const_cast<char*>("--session"), session.data(),
                        const_cast<char*>("idle"),      nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // connected and waiting
        ::kill(pid, sig);
        int status = 0;
        auto deadline = Clock::now() + std::chrono::seconds(5);
        pid_t done = 0;
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "w16 ctl did not end within 5 s of the signal";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        }
    }
}

// The lowest descriptor number the process `pid` does not use: with its limit set there, it
// can open nothing more.
int LowestFreeDescriptor(pid_t pid) {
    std::set<int> used;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        used.insert(std::stoi(e.path().filename().string()));
    int n = 0;
    while (used.count(n)) ++n;
    return n;
}

TEST_F(Clients, WithoutDescriptorsClientsAreToldAndTheEndStillSaves) {
    WriteIni(kThreeMemos + "DspMode=ON\r\n");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(CycleDisplay());  // ON2: only the save at the end writes it
    ASSERT_EQ(IniValue("MemoText", "DspMode"), "ON");
    rlimit none{};
    ASSERT_EQ(::prlimit(pid_, RLIMIT_NOFILE, nullptr, &none), 0);
    none.rlim_cur = rlim_t(LowestFreeDescriptor(pid_));
    ASSERT_EQ(::prlimit(pid_, RLIMIT_NOFILE, &none, nullptr), 0);
    // A client is told at once, and the acceptor does not spin on the failure meanwhile.
    auto cpu_ms = [&] {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::istringstream rest(text.substr(text.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
        return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
    };
    long before = cpu_ms();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Request(Socket(), "idle"), "error the session has no descriptor left\n");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpu_ms() - before, 500) << "the session spins";
    // The end's save has the descriptors it needs.
    ::kill(pid_, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream log(Dir() / "w16.log");
    const std::string told((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(told.find("cannot write"), std::string::npos) << told;
    EXPECT_EQ(IniValue("MemoText", "DspMode"), "ON2");
    bool ok = false;
    EXPECT_EQ(MemoTexts(Ini(), &ok).size(), 3u);
    EXPECT_TRUE(ok);
}

TEST_F(Clients, SigtermWithSendsInFlightToTelmiraEndsTheProcessWithinFiveSeconds) {
    const long rounds = Count("W16_ATTACK_SIGTERM_ROUNDS", 8);
    using Clock = std::chrono::steady_clock;
    for (long round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(Start("640x480", "1995-12-25", {"VORNALIS", "TELMIRA"}));
        unsigned telmira = 0;
        for (const auto& w : Windows())
            if (w.module == "TELMIRA.EXE" && w.cls == "#32770") telmira = w.handle;
        ASSERT_NE(telmira, 0u);
        // Three clients press Update (which sends the colours to VORNALIS) over and over.
        std::atomic<bool> stop{false};
        std::vector<std::thread> senders;
        const std::string update = "send " + Hex(telmira) + " 0x0111 130 0";
        for (int k = 0; k < 3; ++k)
            senders.emplace_back([&] {
                while (!stop && Answered(Request(Socket(), update))) {
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + 37 * round % 200));
        ::kill(pid_, SIGTERM);
        auto signalled = Clock::now();
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
               Clock::now() - signalled < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop = true;
        for (auto& t : senders) t.join();
        if (done == 0) {
            ADD_FAILURE() << "the process did not exit within 5 s of SIGTERM";
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
}

}  // namespace
}  // namespace reliability_test
