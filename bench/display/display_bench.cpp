// What the display side costs: a screenshot of the whole screen and the routing of one mouse
// move, each beside the floor of writing the screen once (a memcpy of width x height x 4).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/png.h"
#include "input/fake_windows.h"
#include "user/input.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

std::vector<std::uint32_t> screen_picture() {
    std::vector<std::uint32_t> px(static_cast<size_t>(kWidth) * kHeight, 0x008080);
    // A strip of buttons and a few lines of memos, as the memo program paints them.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 224; ++x)
            px[static_cast<size_t>(y) * kWidth + x] = (x ^ y) & 8 ? 0xC0C0C0 : 0;
    for (int line = 0; line < 20; ++line)
        for (int x = 20; x < 400; ++x)
            px[static_cast<size_t>(40 + line * 18) * kWidth + x] = 0xFFFFFF;
    return px;
}

void BM_Floor_WriteTheScreenOnce(benchmark::State& state) {
    std::vector<std::uint32_t> src = screen_picture(), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Floor_WriteTheScreenOnce);

void BM_ScreenshotPng(benchmark::State& state) {
    std::vector<std::uint32_t> px = screen_picture();
    w16::display::PixelView view{px.data(), kWidth, kHeight, kWidth};
    for (auto _ : state) benchmark::DoNotOptimize(w16::encode_png(view));
}
BENCHMARK(BM_ScreenshotPng);

// One mouse move over the memo program's layout: the desktop and seven buttons.
void BM_RouteMouseMove(benchmark::State& state) {
    w16::test::InputFixture f;
    for (int i = 0; i < 7; ++i)
        f.windows->add(HWND(1), {static_cast<INT>(i * 32), 0, static_cast<INT>(i * 32 + 32), 32});
    INT x = 0;
    for (auto _ : state) {
        w16::deliver_mouse_move(f.session, POINT{static_cast<INT>(x++ % 300), 16}, 0);
        f.windows->log.clear();
        f.windows->posted_time.clear();
    }
}
BENCHMARK(BM_RouteMouseMove);

}  // namespace

BENCHMARK_MAIN();
