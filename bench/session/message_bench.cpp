// A SendMessage to another task's window: the receiving task runs the procedure on its own
// thread while the sender waits, so each call is two handovers of the session lock. The floor,
// measured in the same run, is the same handover done bare: two threads passing a turn back and
// forth under one mutex and condition variable.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <string>
#include <mutex>
#include <thread>

#include "probe.h"
#include "core/session.h"
#include "core/tasks.h"
#include "user/input.h"
#include "windows.h"

namespace {

using namespace w16;

// A session's C: drive in a directory of its own, removed afterwards.
struct Root {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("w16-message-bench-" + std::to_string(getpid()));
    ~Root() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_FloorThreadHandover(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;  // 0: the sender's, 1: the receiver's, 2: stop
    std::thread receiver([&] {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [&] { return turn != 0; });
            if (turn == 2) return;
            turn = 0;
            cv.notify_all();
        }
    });
    {
        std::unique_lock lock(m);
        for (auto _ : state) {
            turn = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return turn == 0; });
        }
        turn = 2;
        cv.notify_all();
    }
    receiver.join();
}
BENCHMARK(BM_FloorThreadHandover)->UseRealTime();

void BM_SendMessageToAnotherTask(benchmark::State& state) {
    SessionOptions o;
    o.headless = true;
    o.virtual_clock = true;
    o.log_to_stderr = false;
    Root root;
    o.root = root.dir;
    Session session(o);
    session.add_program_directory(W16_TEST_PROGRAMS);
    session.start("TESTAPP idle 0 0");
    session.wait_idle();
    SessionBinding bind(session);
    HWND target = FindWindow("TestAppWindow", nullptr);
    if (!target) {
        state.SkipWithError("the test program did not start");
        return;
    }
    WPARAM n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.send_message(target, APP_PING, n++, 0));
    }
}
BENCHMARK(BM_SendMessageToAnotherTask)->UseRealTime();

// A mouse move over another task's window, as the system routes it: the hit test and
// WM_SETCURSOR sent to the task, the move posted, and the task done with it (the session idle
// again). Compare with BM_SendMessageToAnotherTask, one such send, in the same run.
void BM_MouseMoveOverAnotherTasksWindow(benchmark::State& state) {
    SessionOptions o;
    o.headless = true;
    o.virtual_clock = true;
    o.log_to_stderr = false;
    Root root;
    o.root = root.dir;
    Session session(o);
    session.add_program_directory(W16_TEST_PROGRAMS);
    session.start("TESTAPP idle 0 0");
    session.wait_idle();
    SessionBinding bind(session);
    HWND target = FindWindow("TestAppWindow", nullptr);
    if (!target) {
        state.SkipWithError("the test program did not start");
        return;
    }
    {
        Entry e;
        ShowWindow(target, SW_SHOWNA);
    }
    session.wait_idle();
    INT x = 0;
    for (auto _ : state) {
        {
            Entry e;
            deliver_mouse_move(session, POINT{static_cast<INT>(20 + (x++ & 15)), 40}, 0);
        }
        session.wait_idle();
    }
}
BENCHMARK(BM_MouseMoveOverAnotherTasksWindow)->UseRealTime();

void BM_SendMessageToOwnWindow(benchmark::State& state) {
    SessionOptions o;
    o.headless = true;
    o.virtual_clock = true;
    o.log_to_stderr = false;
    Root root;
    o.root = root.dir;
    Session session(o);
    SessionBinding bind(session);
    HWND desktop = GetDesktopWindow();
    for (auto _ : state) benchmark::DoNotOptimize(SendMessage(desktop, WM_USER, 0, 0));
}
BENCHMARK(BM_SendMessageToOwnWindow);

}  // namespace

BENCHMARK_MAIN();
