// Messages from outside, sent through the control socket as a hostile script sends them: every
// message of the system's control classes with hostile parameters, then random messages to
// random windows. None may crash the session or leave a request unanswered (a hang: no answer
// within 8 s). W16_ATTACK_MESSAGES sets the random run's count (the long run: 100000).
#include <sys/wait.h>

#include <cinttypes>
#include <map>
#include <random>
#include <set>

#include "attack_client.h"
#include "reliability_fixture.h"

namespace reliability_test {
namespace {

class Messages : public FaultSession {
  protected:
    fs::path Socket() const { return Dir() / "run" / "w16" / (name_ + ".sock"); }

    static std::string SendLine(unsigned hwnd, unsigned msg, long wp, long lp) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "send 0x%04X 0x%04X %ld %ld", hwnd, msg, wp, lp);
        return buf;
    }

    // How the session process ended, once it has: -1 while it runs, else its exit code, or
    // 128 + the signal that killed it.
    int Ended() {
        int status = 0;
        if (pid_ <= 0) return 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int WaitEnded(std::chrono::seconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        int code;
        while ((code = Ended()) < 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return code;
    }

    // The handles of the windows of the memo dialog, by class; the dialog is opened first when
    // it is not open.
    std::map<std::string, unsigned> DialogWindows() {
        std::map<std::string, unsigned> out;
        for (int tries = 0; tries < 2 && out.size() < 4; ++tries) {
            out.clear();
            for (const auto& w : Windows()) {
                if (w.module != "VORNALIS.EXE") continue;
                if (w.cls == "#32770" || w.cls == "EDIT" || w.cls == "BUTTON" || w.cls == "STATIC")
                    out.emplace(w.cls, w.handle);
            }
            if (out.size() < 4) Try({"click", "16", "16"});  // the Add button
        }
        return out;
    }
};

bool Answered(const std::string& answer) {
    return answer.ends_with("ok\n") ||
           (answer.rfind("error ", 0) == 0 && answer.find('\n') == answer.size() - 1);
}

TEST_F(Messages, EveryMessageOfTheControlClassesFromOutsideHarmsNothing) {
    WriteIni(kThreeMemos);
    ASSERT_NO_FATAL_FAILURE(Start());
    auto targets = DialogWindows();
    ASSERT_EQ(targets.size(), 4u);
    // The pointer messages of the edit control: EM_GETRECT, EM_SETRECT, EM_SETRECTNP,
    // EM_REPLACESEL, EM_GETLINE, EM_SETTABSTOPS, EM_SETWORDBREAKPROC.
    const std::set<unsigned> edit_pointers = {0x402, 0x403, 0x404, 0x412, 0x414, 0x41B, 0x420};
    const long hostile[] = {12345, 0x7FFFFFFF, -1, 0x10000};
    std::set<unsigned> refused_for_edit;
    int reopened = 0;
    for (unsigned msg = 0; msg < 0x0440; ++msg) {
        for (const char* cls : {"EDIT", "BUTTON", "STATIC", "#32770"}) {
            for (long lp : hostile) {
                if (msg < 0x0400 && lp != hostile[msg % 4]) continue;  // one value each below
                std::string line = SendLine(targets[cls], msg, long(msg % 3), lp);
                std::string answer = Request(Socket(), line);
                ASSERT_TRUE(Answered(answer)) << line << ": " << answer;
                if (answer.find("refused") != std::string::npos && std::string(cls) == "EDIT" &&
                    msg >= 0x400)
                    refused_for_edit.insert(msg);
                if (answer.find("no window") != std::string::npos) {
                    // A message that closed the dialog (WM_CLOSE, IDCANCEL, ...): opened again.
                    targets = DialogWindows();
                    ASSERT_EQ(targets.size(), 4u) << "after " << line;
                    ++reopened;
                }
            }
        }
    }
    EXPECT_EQ(refused_for_edit, edit_pointers);
    EXPECT_GT(reopened, 0) << "no message closed the dialog: the table missed them";
    EXPECT_EQ(Ended(), -1) << "the session ended";
    EXPECT_TRUE(Try({"idle"}));
}

TEST_F(Messages, TheProgramsPointerChecksHoldForEveryKindOfBadAddress) {
    WriteIni(kThreeMemos);
    ASSERT_NO_FATAL_FAILURE(Start());
    // MEMO_SETFONT takes a LOGFONT and checks it with IsBadReadPtr. 0x7FFFFFFF is, in a build
    // with AddressSanitizer, inside the sanitizer's own shadow memory.
    for (long lp : {12345L, 0x7FFFFFFFL, -1L, 0x7FFF8000L, 4096L}) {
        SCOPED_TRACE(lp);
        EXPECT_EQ(Request(Socket(), "send desktop 0x0455 0 " + std::to_string(lp)), "| 1\nok\n");
    }
    EXPECT_EQ(Ended(), -1) << "the session ended";
    EXPECT_EQ(End(), 0);
}

TEST_F(Messages, RandomMessagesToRandomWindowsNeitherCrashNorHang) {
    const long count = Count("W16_ATTACK_MESSAGES", 1500);
    WriteIni(kThreeMemos);
    ASSERT_NO_FATAL_FAILURE(Start());
    std::mt19937 random(21);
    const long hostile[] = {0, 1, -1, 12345, 0x7FFFFFFF, INT32_MIN, 0xFFFF, 0x10000};
    std::vector<unsigned> handles;
    long crashes = 0, hangs = 0, restarts = 0;
    // The session went away after `line`: a message that ended VORNALIS (WM_CLOSE to its
    // window, ...) ends it with status 0; anything else is a crash, and no answer a hang.
    auto went = [&](const std::string& line, const std::string& answer) {
        if (answer.find("<timeout>") != std::string::npos) {
            ++hangs;
            ADD_FAILURE() << "no answer in 8 s: " << line;
            kill(pid_, SIGKILL);
            WaitEnded(std::chrono::seconds(5));
        } else {
            int code = WaitEnded(std::chrono::seconds(10));
            if (code != 0) {
                ++crashes;
                ADD_FAILURE() << "the session ended with " << code << " after " << line;
            }
            if (code < 0) {
                kill(pid_, SIGKILL);
                WaitEnded(std::chrono::seconds(5));
            }
        }
        ++restarts;
        handles.clear();
        Start();
    };
    std::string line = "(the start)";
    for (long i = 0; i < count && crashes + hangs <= 3 && !HasFatalFailure(); ++i) {
        if (i % 200 == 0 || handles.empty()) {
            handles.clear();
            std::string list = Request(Socket(), "windows");
            if (!Answered(list)) {
                went(line, list);
                continue;
            }
            for (size_t at = 0; (at = list.find("| 0x", at)) != std::string::npos; at += 4)
                handles.push_back(unsigned(std::stoul(list.substr(at + 2, 6), nullptr, 16)));
        }
        unsigned msg = random() % 2 ? random() % 0x0800 : random() % 0x10000;
        long wp = random() % 2 ? hostile[random() % 8] : long(random() % 0x10000);
        long lp = random() % 2 ? hostile[random() % 8] : long(int32_t(random()));
        line = handles.empty() || random() % 8 == 0
                   ? "send desktop " + std::to_string(msg) + " " + std::to_string(wp) + " " +
                         std::to_string(lp)
                   : SendLine(handles[random() % handles.size()], msg, wp, lp);
        std::string answer = Request(Socket(), line);
        if (!Answered(answer)) went(line, answer);
    }
    // The last message may have ended the session as it answered.
    if (Ended() >= 0) Start();
    std::printf("[ messages ] %ld random messages: %ld crashes, %ld hangs, %ld restarts\n", count,
                crashes, hangs, restarts);
    EXPECT_EQ(crashes, 0);
    EXPECT_EQ(hangs, 0);
}

}  // namespace
}  // namespace reliability_test
