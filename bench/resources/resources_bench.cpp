// Loading the strip's pictures at every paint, as the memo program does: the seven button icons
// looked up by name, drawn and let go. Reported beside the floor measured in the same run: one
// memcpy of the whole 1024 x 768 framebuffer, the least a repaint of the desktop costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "gdi/region.h"
#include "gdi/screen_dc.h"
#include "core/session.h"
#include "core/tasks.h"
#include "user/module_resources.h"
#include "windows.h"

extern "C" {
extern const unsigned char bench_memo_res_data[];
extern const unsigned long bench_memo_res_size;
}

namespace {

using Clock = std::chrono::steady_clock;
// The data is registered under this handle and LoadIcon looks the icons up under it, so both uses
// must keep the same value.
constexpr HINSTANCE kModule{0x0500};
const char* const kIcons[7] = {"MEMOADDBUTTON1", "MEMODSPBUTTON1", "MEMOPOSBUTTON1",
                               "MEMOSRTBUTTON1", "MEMOKICBUTTON1", "MEMOEXTBUTTON1",
                               "MEMOCMPBUTTON1"};

// Members are destroyed in reverse order, so the binding goes before the session it refers to.
// Keep `bind` declared after `session`.
struct Desktop {
    std::unique_ptr<w16::Session> session;
    std::unique_ptr<w16::SessionBinding> bind;
    std::vector<std::uint32_t> copy;
    Desktop() {
        w16::SessionOptions o;
        o.headless = true;
        o.virtual_clock = true;
        o.log_to_stderr = false;
        o.screen_width = 1024;
        o.screen_height = 768;
        o.root = "/tmp/w16-resources-bench";
        session = std::make_unique<w16::Session>(o);
        bind = std::make_unique<w16::SessionBinding>(*session);
        w16::register_module_resources(*session, kModule, bench_memo_res_data, bench_memo_res_size);
        // One 32-bit element per screen pixel: 1024 x 768 = 786,432 elements, so floor() copies
        // 3,145,728 bytes. The size must follow the screen size set above, since floor() takes its
        // byte count from here.
        copy.resize(1024 * 768);
    }
    // Icons sit side by side, 32 pixels apart, from x = 0 to x = 192. Each is destroyed within the
    // pass, so a pass covers lookup, drawing and release.
    void strip(HDC dc) {
        for (int i = 0; i < 7; ++i) {
            HICON icon = LoadIcon(kModule, kIcons[i]);
            DrawIcon(dc, static_cast<INT>(32 * i), 0, icon);
            DestroyIcon(icon);
        }
    }
    void floor() {
        std::memcpy(copy.data(), w16::screen(*session).pixels().data(), copy.size() * 4);
        benchmark::ClobberMemory();
    }
};

// Results come back in argument order, which the callers' structured bindings rely on. The comma
// fold runs the callables left to right, and `k` restarts at 0 each round to pick the matching
// slot.
template <class... F>
std::array<double, sizeof...(F)> best_ns(int samples, F&&... fs) {
    std::array<double, sizeof...(F)> best;
    // Larger than any real timing, so the first sample always replaces it.
    best.fill(1e30);
    for (int i = 0; i < samples; ++i) {
        std::size_t k = 0;
        (
            [&] {
                auto t0 = Clock::now();
                fs();
                best[k] = std::min(
                    best[k], std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
                ++k;
            }(),
            ...);
    }
    return best;
}

void BM_StripIconsPerPaint(benchmark::State& state) {
    Desktop d;
    // Declared after `d`, so it is released before the session is torn down.
    w16::Entry entered;
    HDC dc = w16::open_screen_dc(*d.session, nullptr, POINT{0, 0},
                                 w16::Region(w16::Box{0, 0, 1024, 768}));
    // An untimed pass first, so that one-time costs stay out of the loop.
    d.strip(dc);
    for (auto _ : state) d.strip(dc);
    // The counters come from these separate samples, not from the loop above, which only feeds the
    // library's own timing.
    auto [floor, icons] = best_ns(
        50, [&] { d.floor(); }, [&] { d.strip(dc); });
    state.counters["floor_ns"] = floor;
    state.counters["strip_ns"] = icons;
    state.counters["ratio_to_floor"] = icons / floor;  // goal: well under 1
    w16::close_screen_dc(*d.session, dc);
}

void BM_LoadAndDestroyMenu(benchmark::State& state) {
    Desktop d;
    w16::Entry entered;
    // A popup of three items, as a template stores it.
    static const std::uint8_t kMenu[] = {
        0,    0, 0,    0,                             // header
        0x90, 0, 0,                                   // POPUP "", last at its level
        0,    0, 0x00, 0x10, 'A', 'd', 'd', 0,        // 4096 "Add"
        0,    0, 0x01, 0x10, 'D', 'i', 's', 'p', 0,   // 4097 "Disp"
        0x80, 0, 0x04, 0x10, 'E', 'x', 'i', 't', 0};  // 4100 "Exit", last
    HMENU probe = LoadMenuIndirect(kMenu);
    // The top level holds only the popup, at position 0, so the three items are counted in its
    // submenu.
    if (GetMenuItemCount(GetSubMenu(probe, 0)) != 3) state.SkipWithError("template not read");
    DestroyMenu(probe);
    // Loading and destroying are timed as a pair, so no menu outlives its call.
    auto load = [&] { DestroyMenu(LoadMenuIndirect(kMenu)); };
    for (auto _ : state) load();
    auto [floor, menu] = best_ns(
        50, [&] { d.floor(); }, load);
    state.counters["floor_ns"] = floor;
    state.counters["menu_ns"] = menu;
    state.counters["ratio_to_floor"] = menu / floor;
}

BENCHMARK(BM_StripIconsPerPaint);
BENCHMARK(BM_LoadAndDestroyMenu);

}  // namespace

BENCHMARK_MAIN();
