// VORNALIS running in a headless 1024 x 768 session with 50 memos: a whole-desktop repaint (the
// line-space control message, which repaints everything with erase) and one step of a free drag,
// each beside the floor measured in the same run: one memcpy of the whole framebuffer; the two
// in-stream figures also with the desktop's coverage kept (the "Covered" figures). The
// counter "x_floor" is the figure over the floor; the goals are a repaint within 2 times the
// floor and a drag step under a twentieth of the repaint.
//
// Each figure is taken two ways. Sent: one message from this thread, answered before the next,
// so each includes a thread hand-off into the program's task (BM_SendToDesktopAlone measures that
// alone). In a stream: a batch of messages waits in the program's queue, as the mouse moves of a
// drag do, and the session is waited for until idle; the hand-off is shared by the batch, so
// these two figures compare the program's own work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"
#include "host/session_host.h"
#include "w16/types.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr UINT kSetLineSpace = 0x0452;
constexpr UINT kMouseMove = 0x0200;
constexpr UINT kLButtonDown = 0x0201;
constexpr UINT kLButtonUp = 0x0202;

// The floor: writing the framebuffer once. The median of many copies, taken in this run.
double FloorNs() {
    static double floor = [] {
        std::vector<uint32_t> a(size_t(kWidth) * kHeight, 0x00808080), b(a.size());
        std::vector<double> t;
        for (int i = 0; i < 200; i++) {
            auto t0 = Clock::now();
            std::memcpy(b.data(), a.data(), a.size() * sizeof(uint32_t));
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
            t.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
            a[size_t(i)] ^= 1;
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }();
    return floor;
}

// 50 memos in the list (or at free places), one line each as a person writes them.
std::string Profile(bool free) {
    std::string ini = "[MemoText]\r\n";
    for (int i = 0; i < 50; i++) {
        ini += "Memo" + std::to_string(i) + "=" + (i % 7 == 0 ? "12/25 " : "") + "memo number " +
               std::to_string(i) + " on the desktop, with some words to draw\r\n";
    }
    ini += free ? "SrtMode=OFF\r\n[MemoRect]\r\n" : "SrtMode=ON\r\n";
    if (free) {
        for (int i = 0; i < 50; i++) {
            std::string n = std::to_string(i);
            ini += "MemoLeft" + n + "=" + std::to_string(40 + (i % 2) * 480) + "\r\nMemoTop" + n +
                   "=" + std::to_string(40 + (i / 2) * 28) + "\r\n";
        }
    }
    return ini;
}

// Whether the next Desk's session keeps the desktop's coverage, as one shown over a desktop of
// its own does.
bool g_keep_coverage = false;

// A session running VORNALIS on its own C: drive.
class Desk {
  public:
    explicit Desk(bool free) {
        root_ = fs::temp_directory_path() / ("vornalis-bench-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "WINDOWS");
        std::ofstream(root_ / "WINDOWS" / "MEMO.INI", std::ios::binary) << Profile(free);
        w16::SessionOptions o;
        o.root = root_;
        o.name = "vornalis-bench-" + std::to_string(getpid());
        o.headless = true;
        o.virtual_clock = true;
        o.date = "1995-12-25";
        o.screen_width = kWidth;
        o.screen_height = kHeight;
        o.log_to_stderr = false;
        o.desktop_coverage = g_keep_coverage;
        session_ = std::make_unique<w16::Session>(o);
        session_->add_program_directory(VORNALIS_MODULE_DIR);
        host_ = w16::make_session_host(*session_);
        ok_ = session_->start("VORNALIS") > 32;
        host_->wait_idle();
    }
    ~Desk() {
        host_->end_session();
        host_.reset();
        session_.reset();
        fs::remove_all(root_);
    }
    bool ok() const { return ok_; }
    LRESULT Send(UINT msg, WPARAM wp, LPARAM lp) {
        return host_->send(host_->desktop(), msg, wp, lp).value_or(0);
    }
    bool Post(UINT msg, WPARAM wp, LPARAM lp) {
        return session_->post_message(host_->desktop(), msg, wp, lp);
    }
    void WaitIdle() { host_->wait_idle(); }

  private:
    fs::path root_;
    std::unique_ptr<w16::Session> session_;
    std::unique_ptr<w16::SessionHost> host_;
    bool ok_ = false;
};

LPARAM Point(int x, int y) {
    return LPARAM(DWORD(WORD(x)) | (DWORD(WORD(y)) << 16));
}

void Report(benchmark::State& state, double total_ns) {
    double per = total_ns / double(state.iterations());
    state.counters["us"] = per / 1000.0;  // one message's work, in a batch or alone
    state.counters["floor_us"] = FloorNs() / 1000.0;
    state.counters["x_floor"] = per / FloorNs();
}

void BM_FramebufferMemcpyFloor(benchmark::State& state) {
    std::vector<uint32_t> a(size_t(kWidth) * kHeight, 0x00808080), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.counters["floor_us"] = FloorNs() / 1000.0;
}
BENCHMARK(BM_FramebufferMemcpyFloor)->Unit(benchmark::kMicrosecond);

// Times `step` once an iteration on a desk of 50 memos (in the list, or at free places), after
// `before` and followed by `after`; `messages` is how many messages one step hands the program,
// and the figure is per message.
template <class Before, class Step, class After>
void Measure(benchmark::State& state, bool free, int messages, Before before, Step step,
             After after) {
    Desk desk(free);
    if (!desk.ok()) {
        state.SkipWithError("VORNALIS did not start");
        return;
    }
    before(desk);
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        step(desk);
        total += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    after(desk);
    Report(state, total / messages);
    if (messages > 1) state.SetItemsProcessed(state.iterations() * messages);
}

void Nothing(Desk&) {}

void BM_DesktopRepaint50Memos(benchmark::State& state) {
    Measure(
        state, false, 1, Nothing,
        [](Desk& d) { benchmark::DoNotOptimize(d.Send(kSetLineSpace, 0, 4)); }, Nothing);
}
BENCHMARK(BM_DesktopRepaint50Memos)->Unit(benchmark::kMicrosecond);

// The same repaint as the program meets it when the messages wait in its queue: a batch posted at
// once and the session waited for until idle, so that the thread hand-off is shared, as in the
// drag below; the two figures made this way compare the program's own work.
void BM_DesktopRepaint50MemosInStream(benchmark::State& state) {
    constexpr int kBatch = 16;
    Measure(
        state, false, kBatch, Nothing,
        [](Desk& d) {
            for (int i = 0; i < kBatch; i++) d.Post(kSetLineSpace, 0, 4);
            d.WaitIdle();
        },
        Nothing);
}
BENCHMARK(BM_DesktopRepaint50MemosInStream)->Unit(benchmark::kMicrosecond);

// What a message from outside costs by itself: WM_NULL goes through the hook to the desktop's
// own procedure and does nothing. The two sent figures include this much.
void BM_SendToDesktopAlone(benchmark::State& state) {
    Measure(
        state, false, 1, Nothing, [](Desk& d) { benchmark::DoNotOptimize(d.Send(0x0000, 0, 0)); },
        Nothing);
}
BENCHMARK(BM_SendToDesktopAlone)->Unit(benchmark::kMicrosecond);

// Memo 0 stands at (40, 40): the press at (45, 45) takes it, and the pointer then goes back and
// forth between x 45 and 46, one pixel a step.
int g_drag_x = 45;
void PressOnMemo(Desk& d) {
    g_drag_x = 45;
    d.Send(kLButtonDown, 0, Point(45, 45));
}
void Release(Desk& d) {
    d.Send(kLButtonUp, 0, Point(g_drag_x, 45));
}
LPARAM NextDragPoint() {
    g_drag_x = g_drag_x == 45 ? 46 : 45;
    return Point(g_drag_x, 45);
}

void BM_FreeDragStep(benchmark::State& state) {
    Measure(
        state, true, 1, PressOnMemo,
        [](Desk& d) { benchmark::DoNotOptimize(d.Send(kMouseMove, 0, NextDragPoint())); }, Release);
}
BENCHMARK(BM_FreeDragStep)->Unit(benchmark::kMicrosecond);

// A drag as the program meets it: a stream of mouse moves in its queue, each one a drag step.
// The moves of one batch are posted at once and the session waited for until idle, so the one
// thread hand-off of the batch is shared by its steps.
void BM_FreeDragStepInStream(benchmark::State& state) {
    constexpr int kBatch = 64;
    Measure(
        state, true, kBatch, PressOnMemo,
        [](Desk& d) {
            for (int i = 0; i < kBatch; i++) d.Post(kMouseMove, 0, NextDragPoint());
            d.WaitIdle();
        },
        Release);
}
BENCHMARK(BM_FreeDragStepInStream)->Unit(benchmark::kMicrosecond);

// The two figures of the program's own work in a session that keeps the desktop's coverage.
void BM_DesktopRepaint50MemosInStreamCovered(benchmark::State& state) {
    g_keep_coverage = true;
    BM_DesktopRepaint50MemosInStream(state);
    g_keep_coverage = false;
}
BENCHMARK(BM_DesktopRepaint50MemosInStreamCovered)->Unit(benchmark::kMicrosecond);

void BM_FreeDragStepInStreamCovered(benchmark::State& state) {
    g_keep_coverage = true;
    BM_FreeDragStepInStream(state);
    g_keep_coverage = false;
}
BENCHMARK(BM_FreeDragStepInStreamCovered)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
