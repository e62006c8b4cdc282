// Tasks: programs started as modules, messages between them, timers, the desktop hook, the end.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include "fixture.h"
#include "probe.h"
#include "core/session_condition.h"
#include "core/tasks.h"

namespace w16::test {
namespace {

struct Heard {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Sessions with a probe window that hears what the test programs tell it.
class Tasks : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        handler() = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
            if (h != probe || m < PROBE_STARTED || m > PROBE_TIMECHANGE) return std::nullopt;
            heard.push_back(Heard{m, w, l});
            return 1;
        };
        probe = make(WS_OVERLAPPED, RECT{0, 0, 1, 1});
        // The probe belongs to the system: it takes no part in the end of the session.
        ShowWindow(probe, SW_HIDE);
    }

    struct Started {
        HINSTANCE instance, previous;
        HWND window;
    };
    // Starts a test program and returns what it told the probe.
    Started start(const std::string& program, const std::string& mode, int exit_code = 0) {
        size_t before = heard.size();
        WORD r =
            session().start(program + " " + mode + " " + std::to_string(static_cast<WORD>(probe)) +
                            " " + std::to_string(exit_code));
        EXPECT_GT(r, 32) << program;
        EXPECT_TRUE(session().wait_idle());
        for (size_t i = before; i < heard.size(); ++i) {
            if (heard[i].message == PROBE_STARTED) {
                return Started{HINSTANCE(LOWORD(heard[i].lParam)),
                               HINSTANCE(HIWORD(heard[i].lParam)), HWND(heard[i].wParam)};
            }
        }
        ADD_FAILURE() << program << " did not start";
        return {};
    }
    std::vector<Heard> heard_of(UINT message) {
        std::vector<Heard> out;
        for (auto& h : heard) {
            if (h.message == message) out.push_back(h);
        }
        return out;
    }

    HWND probe;
    std::vector<Heard> heard;
};

TEST_F(Tasks, SecondInstanceSeesThePreviousOne) {
    Started first = start("TESTAPP", "idle");
    Started second = start("testapp.exe", "idle");
    Started other = start("TESTPEER", "idle");
    EXPECT_FALSE(first.previous);
    EXPECT_EQ(second.previous, first.instance);
    EXPECT_NE(second.instance, first.instance);
    EXPECT_FALSE(other.previous);  // another module
    EXPECT_NE(GetWindowTask(first.window), GetWindowTask(second.window));
    // What is not a program.
    EXPECT_EQ(session().start("NOSUCHPROGRAM"), 2);
    EXPECT_EQ(session().start(""), 2);
    auto not_a_program = std::filesystem::temp_directory_path() / "w16-session-test-NOTAPROG.EXE";
    std::ofstream(not_a_program) << "text";
    EXPECT_EQ(session().start(not_a_program.string()), 11);
    std::filesystem::remove(not_a_program);
}

TEST_F(Tasks, SendAndPostAcrossTwoTasks) {
    Started a = start("TESTAPP", "idle");
    Started b = start("TESTPEER", "idle");
    HTASK task_a = GetWindowTask(a.window), task_b = GetWindowTask(b.window);
    ASSERT_TRUE(task_a && task_b && task_a != task_b);
    log().watch(a.window);
    log().watch(b.window);

    log().clear();
    EXPECT_EQ(session().send_message(a.window, APP_PING, 4, 0), 5);
    // A asks B, and B asks A back while A waits: A runs that on its own thread meanwhile.
    EXPECT_EQ(session().send_message(a.window, APP_PING, 3, static_cast<WORD>(b.window)),
              1000 + 2 * 4);
    auto calls = log().calls();
    ASSERT_EQ(calls.size(), 4u);
    struct {
        HWND hwnd;
        UINT message;
        HTASK task;
    } want[] = {{a.window, APP_PING, task_a},
                {a.window, APP_PING, task_a},
                {b.window, APP_DOUBLE, task_b},
                {a.window, APP_PING, task_a}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].hwnd, want[i].hwnd) << i;
        EXPECT_EQ(calls[i].message, want[i].message) << i;
        EXPECT_EQ(calls[i].task, want[i].task) << i;
        EXPECT_EQ(calls[i].kind, ProcCall::sent) << i;
    }

    // InSendMessage: TRUE for a message from elsewhere, FALSE for one a task sends itself, and
    // TRUE again once that send has returned.
    EXPECT_EQ(session().send_message(a.window, APP_IN_SEND, 0, 0), 1);

    // What a procedure creates in a sent message belongs to the task that runs it.
    HWND made = HWND(session().send_message(b.window, APP_MAKE_WINDOW, 0, 0));
    ASSERT_TRUE(IsWindow(made));
    EXPECT_EQ(GetWindowTask(made), task_b);

    // Posted messages reach the owner's queue; A's post to the system's probe arrives too.
    log().clear();
    heard.clear();
    EXPECT_TRUE(session().post_message(a.window, APP_ECHO_POST, 9, 0));
    ASSERT_TRUE(session().wait_idle());
    expect_sequence(log(), {{APP_ECHO_POST, posted | wparam, 9, 0, a.window}}, "post to A");
    ASSERT_EQ(heard_of(PROBE_ECHO).size(), 1u);
    EXPECT_EQ(heard_of(PROBE_ECHO)[0].wParam, 9);
    EXPECT_EQ(log().calls()[0].task, task_a);
    EXPECT_FALSE(session().post_message(HWND(0x7777), WM_USER, 0, 0));
    EXPECT_EQ(session().send_message(HWND(0x7777), WM_USER, 0, 0), 0);
}

TEST_F(Tasks, QuitEndsTheLoop) {
    start("TESTAPP", "quit", 7);
    Started running = start("TESTAPP", "idle");
    EXPECT_TRUE(session().post_message(running.window, APP_QUIT, 3, 0));
    ASSERT_TRUE(session().wait_idle());
    EXPECT_EQ(session().exit_codes(), (std::vector<int>{7, 3}));
    EXPECT_EQ(session().live_task_count(), 0u);
    EXPECT_FALSE(IsWindow(running.window));  // left behind by WinMain, gone with the task
}

TEST_F(Tasks, WaitMessageAndPeekMessageLoop) {
    Started a = start("TESTAPP", "peek");
    EXPECT_EQ(session().send_message(a.window, APP_PING, 1, 0), 2);  // sent while it waits
    EXPECT_TRUE(session().post_message(a.window, APP_ECHO_POST, 4, 0));
    ASSERT_TRUE(session().wait_idle());
    ASSERT_EQ(heard_of(PROBE_ECHO).size(), 1u);
    UINT id = static_cast<UINT>(session().send_message(a.window, APP_SET_TIMER, 50, 0));
    ASSERT_TRUE(session().advance(50));
    EXPECT_EQ(heard_of(PROBE_TICK).size(), 1u);
    session().send_message(a.window, APP_KILL_TIMER, id, 0);
    EXPECT_TRUE(session().post_message(a.window, APP_QUIT, 6, 0));
    ASSERT_TRUE(session().wait_idle());
    EXPECT_EQ(session().exit_codes(), (std::vector<int>{6}));
}

TEST_F(Tasks, TimerCallbacksOnTheVirtualClock) {
    Started a = start("TESTAPP", "idle");
    UINT fast = static_cast<UINT>(session().send_message(a.window, APP_SET_TIMER, 100, 0));
    UINT slow = static_cast<UINT>(session().send_message(a.window, APP_SET_TIMER, 150, 0));
    ASSERT_TRUE(fast && slow && fast != slow);
    ASSERT_TRUE(session().wait_idle());
    EXPECT_TRUE(heard_of(PROBE_TICK).empty());  // no time has passed
    ASSERT_TRUE(session().advance(300));
    auto ticks = heard_of(PROBE_TICK);
    std::vector<std::pair<WPARAM, LPARAM>> got;
    for (auto& t : ticks) got.emplace_back(t.wParam, t.lParam);
    std::vector<std::pair<WPARAM, LPARAM>> want = {
        {fast, 100}, {slow, 150}, {fast, 200}, {fast, 300}, {slow, 300}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(session().send_message(a.window, APP_KILL_TIMER, fast, 0), TRUE);
    EXPECT_EQ(session().send_message(a.window, APP_KILL_TIMER, fast, 0), FALSE);
    heard.clear();
    ASSERT_TRUE(session().advance(150));
    ASSERT_EQ(heard_of(PROBE_TICK).size(), 1u);
    EXPECT_EQ(heard_of(PROBE_TICK)[0].wParam, slow);
}

TEST_F(Tasks, SubclassingAndUnsubclassingTheDesktop) {
    HWND desktop = GetDesktopWindow();
    Started a = start("TESTAPP", "idle");
    HTASK task_a = GetWindowTask(a.window);
    EXPECT_EQ(session().send_message(desktop, APP_DESKTOP_PING, 1, 0), 0);
    EXPECT_FALSE(GetWindowTask(desktop));

    EXPECT_EQ(session().send_message(a.window, APP_HOOK_DESKTOP, 0, 0), 1);
    EXPECT_EQ(GetWindowTask(desktop), task_a);
    log().watch(desktop);
    log().clear();
    EXPECT_EQ(session().send_message(desktop, APP_DESKTOP_PING, 5, 0), 0x50);
    ASSERT_EQ(heard_of(PROBE_HOOKED).size(), 1u);
    EXPECT_EQ(heard_of(PROBE_HOOKED)[0].wParam, 5);
    // The desktop's painting now happens in the hooking task, through its hook.
    InvalidateRect(desktop, nullptr, TRUE);
    ASSERT_TRUE(session().wait_idle());
    expect_sequence(
        log(), {{APP_DESKTOP_PING, sent}, {WM_PAINT, posted}, {WM_ERASEBKGND, sent | beginpaint}},
        "hooked desktop");
    for (auto& c : log().calls()) EXPECT_EQ(c.task, task_a) << message_name(c.message);

    EXPECT_EQ(session().send_message(a.window, APP_UNHOOK_DESKTOP, 0, 0), 1);
    EXPECT_FALSE(GetWindowTask(desktop));
    heard.clear();
    log().clear();
    EXPECT_EQ(session().send_message(desktop, APP_DESKTOP_PING, 6, 0), 0);
    EXPECT_TRUE(heard_of(PROBE_HOOKED).empty());
    InvalidateRect(desktop, nullptr, TRUE);
    ASSERT_TRUE(session().wait_idle());
    for (auto& c : log().calls()) EXPECT_FALSE(c.task) << message_name(c.message);
}

TEST_F(Tasks, TaskReturningFromWinMainLeavesNothing) {
    size_t windows = session().window_count();
    size_t timers = session().timer_count();
    Started a = start("TESTAPP", "leave", 4);
    EXPECT_EQ(session().exit_codes(), (std::vector<int>{4}));
    EXPECT_EQ(session().window_count(), windows);
    EXPECT_EQ(session().timer_count(), timers);
    EXPECT_FALSE(IsWindow(a.window));
    // The desktop got its own procedure back.
    EXPECT_FALSE(GetWindowTask(GetDesktopWindow()));
    EXPECT_EQ(session().send_message(GetDesktopWindow(), APP_DESKTOP_PING, 1, 0), 0);
    // The module's class went with its last instance: a new first instance registers it again.
    Started again = start("TESTAPP", "idle");
    EXPECT_TRUE(IsWindow(again.window));
    EXPECT_FALSE(again.previous);
}

TEST_F(Tasks, EndOfSessionRefusedThenAgreed) {
    Started a = start("TESTAPP", "refuse");
    Started b = start("TESTPEER", "idle");
    EXPECT_FALSE(session().end(Session::EndReason::user_asked));
    // B is on top and is asked first; A refuses, and only B hears that the end is off.
    auto queries = heard_of(PROBE_QUERY);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(HWND(queries[0].wParam), b.window);
    EXPECT_EQ(HWND(queries[1].wParam), a.window);
    auto ends = heard_of(PROBE_ENDSESSION);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].wParam, FALSE);
    EXPECT_EQ(HWND(ends[0].lParam), b.window);
    EXPECT_FALSE(session().has_ended());
    EXPECT_EQ(session().live_task_count(), 2u);

    heard.clear();
    EXPECT_TRUE(session().end(Session::EndReason::user_asked));
    EXPECT_EQ(heard_of(PROBE_QUERY).size(), 2u);
    ends = heard_of(PROBE_ENDSESSION);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].wParam, TRUE);
    EXPECT_EQ(ends[1].wParam, TRUE);
    EXPECT_TRUE(session().has_ended());
    EXPECT_EQ(session().live_task_count(), 0u);
}

TEST_F(Tasks, AProgramEndsTheSessionWithExitWindows) {
    Started a = start("TESTAPP", "idle");
    start("TESTPEER", "idle");
    EXPECT_TRUE(session().post_message(a.window, APP_EXIT_WINDOWS, 0, 0));
    session().run_until_end();
    EXPECT_TRUE(session().has_ended());
    EXPECT_EQ(heard_of(PROBE_ENDSESSION).size(), 2u);
    EXPECT_EQ(session().live_task_count(), 0u);
}

TEST_F(Tasks, RunUntilNoTaskIsLeft) {
    start("TESTAPP", "quit", 2);
    session().run_until_end(true);
    EXPECT_EQ(session().live_task_count(), 0u);
    EXPECT_FALSE(session().has_ended());
}

TEST_F(Tasks, HostGoingDownIsNotCalledOff) {
    start("TESTAPP", "refuse");
    EXPECT_TRUE(session().end(Session::EndReason::host_down));
    EXPECT_EQ(heard_of(PROBE_ENDSESSION).size(), 1u);
    EXPECT_EQ(session().live_task_count(), 0u);
}

// Short limits for the end's patience with a task that does not respond (the defaults are a few
// seconds).
class HungTasks : public Tasks {
  protected:
    void adjust(SessionOptions& o) override {
        o.end_answer_limit_ms = 300;
        o.end_task_limit_ms = 1500;
    }
};

TEST_F(HungTasks, ATaskThatIgnoresTheEndDoesNotHoldIt) {
    Started a = start("TESTAPP", "stubborn");
    EXPECT_TRUE(session().end(Session::EndReason::host_down));
    EXPECT_TRUE(session().has_ended());
    auto lines = session().log_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("did not end") != std::string::npos;
    }));
    Entry e;
    auto* release =
        static_cast<volatile int*>(module_symbol(session(), a.instance, "testapp_release"));
    ASSERT_TRUE(release);
    *release = 1;  // the session's destruction now sees it end
}

// A program that stops yielding while the end waits for its answer (here inside its
// WM_QUERYENDSESSION) does not hold the end either: it is given the end's patience, then left.
TEST_F(HungTasks, ATaskThatHangsWhileAskedDoesNotHoldTheEnd) {
    Started a = start("TESTAPP", "hangquery");
    volatile int* release;
    {
        Entry e;
        release =
            static_cast<volatile int*>(module_symbol(session(), a.instance, "testapp_release"));
    }
    ASSERT_TRUE(release);
    EXPECT_TRUE(session().end(Session::EndReason::host_down));
    EXPECT_TRUE(session().has_ended());
    auto lines = session().log_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("does not yield") != std::string::npos;
    }));
    *release = 1;  // and the session's destruction ends it
}

TEST_F(HungTasks, ATaskThatNeverYieldsDoesNotHoldTheEnd) {
    Started a = start("TESTAPP", "idle");
    volatile int* spinning;
    volatile int* release;
    {
        Entry e;
        spinning =
            static_cast<volatile int*>(module_symbol(session(), a.instance, "testapp_spinning"));
        release =
            static_cast<volatile int*>(module_symbol(session(), a.instance, "testapp_release"));
    }
    ASSERT_TRUE(spinning && release);
    EXPECT_TRUE(session().post_message(a.window, APP_SPIN, 0, 0));
    while (!*spinning) std::this_thread::yield();  // the task now holds the session
    EXPECT_TRUE(session().end(Session::EndReason::host_down));
    EXPECT_TRUE(session().has_ended());
    auto lines = session().log_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("does not yield") != std::string::npos;
    }));
    *release = 1;  // and the session's destruction ends it
}

TEST_F(Tasks, DateChangeSendsTimeChange) {
    start("TESTAPP", "idle");
    EXPECT_EQ(session().local_time().tm_mday, 1);
    EXPECT_TRUE(session().set_date(2024, 3, 2));
    EXPECT_EQ(heard_of(PROBE_TIMECHANGE).size(), 1u);
    std::tm t = session().local_time();
    EXPECT_EQ(t.tm_year, 124);
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_mday, 2);
    EXPECT_FALSE(session().set_date(2024, 2, 30));
    EXPECT_EQ(heard_of(PROBE_TIMECHANGE).size(), 1u);
    // A broadcast reaches the same windows, sent or posted.
    SendMessage(HWND_BROADCAST, WM_TIMECHANGE, 0, 0);
    EXPECT_EQ(heard_of(PROBE_TIMECHANGE).size(), 2u);
    PostMessage(HWND_BROADCAST, WM_TIMECHANGE, 0, 0);
    ASSERT_TRUE(session().wait_idle());
    EXPECT_EQ(heard_of(PROBE_TIMECHANGE).size(), 3u);
    // The virtual clock carries the date on past midnight.
    ASSERT_TRUE(session().advance(24u * 3600 * 1000));
    EXPECT_EQ(session().local_time().tm_mday, 3);
}

// The session lock's wakes: a notify made with the lock held reaches the waiter once the lock is
// let go, and none is lost between two threads that take turns with it.
TEST_F(Tasks, NotifiesReachWaitersOnceTheLockIsLetGo) {
    Session& s = session();
    constexpr int kTurns = 2000;
    int turn = 0;  // read and written with the lock held
    bool lost = false;
    auto play = [&](int me) {
        SessionBinding bind(s);
        Entry entry;
        for (int i = 0; i < kTurns && !lost; ++i) {
            while (turn % 2 != me && !lost) {
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                lost = s.parked().wait_until(entry.lock(), limit) == std::cv_status::timeout;
            }
            ++turn;
            s.notify();
        }
        s.notify();  // the other one stops too
    };
    std::thread other(play, 1);
    play(0);
    other.join();
    EXPECT_FALSE(lost) << "a wake was lost at turn " << turn;
    EXPECT_EQ(turn, 2 * kTurns);
}

TEST(SessionCondition, ATimedWaitEndsAtItsTimeAWaitFromAnOlderTicketAtOnce) {
    using Clock = std::chrono::steady_clock;
    SessionCondition c;
    const std::uint32_t ticket = c.ticket();
    const Clock::time_point soon = Clock::now() + std::chrono::milliseconds(30);
    EXPECT_FALSE(c.sleep(ticket, &soon));
    EXPECT_GE(Clock::now(), soon);
    c.notify_all();
    const Clock::time_point late = Clock::now() + std::chrono::seconds(10);
    EXPECT_TRUE(c.sleep(ticket, &late));
    EXPECT_LT(Clock::now(), late - std::chrono::seconds(5));
}

}  // namespace
}  // namespace w16::test
