// Repainting the desktop: wallpaper, 50 memo lines with frames, as the memo program paints them.
// Each figure is reported beside the floor measured in the same run: one memcpy of the whole
// framebuffer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gdi/screen_dc.h"
#include "core/session.h"
#include "core/tasks.h"
#include "windows.h"

namespace {

using namespace w16;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1024, kHeight = 768, kLines = 50;

// A 64 x 64 tile in 16 colours, written as an 8-bit BMP.
void write_tile(const std::filesystem::path& file) {
    const int w = 64, h = 64;
    std::vector<std::uint8_t> b = {'B', 'M'};
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const std::uint32_t off = 14 + 40 + 16 * 4;
    put(off + w * h, 4);
    put(0, 4);
    put(off, 4);
    put(40, 4);
    put(w, 4);
    put(h, 4);
    put(1, 2);
    put(8, 2);
    put(0, 4);
    put(w * h, 4);
    put(0, 4);
    put(0, 4);
    put(16, 4);
    put(0, 4);
    for (std::uint32_t i = 0; i < 16; ++i) put((i * 0x0F0F0F) ^ 0x203040, 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            b.push_back(static_cast<std::uint8_t>(((x / 8) ^ (y / 8)) & 15));
    }
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct Desktop {
    std::filesystem::path root;
    std::unique_ptr<Session> session;
    std::unique_ptr<SessionBinding> bind;
    char texts[kLines][100];
    RECT rects[kLines];
    std::vector<std::uint32_t> copy;

    Desktop() {
        root = std::filesystem::temp_directory_path() /
               ("w16-gdi-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "WINDOWS");
        write_tile(root / "WINDOWS" / "TILE.BMP");
        std::ofstream(root / "WINDOWS" / "WIN.INI")
            << "[Desktop]\r\nWallpaper=TILE.BMP\r\nTileWallpaper=1\r\n";
        SessionOptions o;
        o.headless = true;
        o.virtual_clock = true;
        o.screen_width = kWidth;
        o.screen_height = kHeight;
        o.root = root;
        o.log_to_stderr = false;
        session = std::make_unique<Session>(o);
        bind = std::make_unique<SessionBinding>(*session);
        session->wait_idle();  // the desktop's own first paint is done
        for (int i = 0; i < kLines; ++i) {
            // Memos of ASCII and Shift-JIS text, 30 to 50 bytes each.
            std::snprintf(texts[i], sizeof texts[i], "12/%02d Memo %d \x83\x81\x83\x82 %.*s",
                          i % 28 + 1, i, 10 + i % 20,
                          "the quick brown fox jumps over the lazy dog");
        }
        copy.resize(static_cast<size_t>(kWidth) * kHeight);
    }
    ~Desktop() {
        bind.reset();
        session.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // One paint of the desktop, clipped to `clip`: wallpaper, then each memo's text on a black
    // box and its white frame.
    void paint(const Box& clip) {
        Entry entered;  // as a task painting holds the session
        HDC dc = open_screen_dc(*session, nullptr, POINT{0, 0}, Region(clip));
        paint_wallpaper(*session, dc);
        HGDIOBJ pen = SelectObject(dc, GetStockObject(WHITE_PEN));
        HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, OPAQUE);
        int y = 36;
        for (int i = 0; i < kLines; ++i) {
            INT n = static_cast<INT>(std::strlen(texts[i]));
            TextOut(dc, 21, static_cast<INT>(y + 1), texts[i], n);
            INT w = static_cast<INT>(LOWORD(GetTextExtent(dc, texts[i], n)));
            Rectangle(dc, 20, static_cast<INT>(y), static_cast<INT>(20 + w + 2),
                      static_cast<INT>(y + 17));
            y += 20;
        }
        SelectObject(dc, pen);
        SelectObject(dc, brush);
        close_screen_dc(*session, dc);
        benchmark::DoNotOptimize(take_dirty(*session));
    }

    void floor() {
        std::memcpy(copy.data(), screen(*session).pixels().data(), copy.size() * 4);
        benchmark::ClobberMemory();
    }
};

// The fastest of `samples` runs of each of `fs`, taken in turns so that every figure sees the
// same load on the machine.
template <class... F>
std::array<double, sizeof...(F)> best_ns(int samples, F&&... fs) {
    std::array<double, sizeof...(F)> best;
    best.fill(1e30);
    for (int i = 0; i < samples; ++i) {
        size_t k = 0;
        (
            [&] {
                auto t0 = Clock::now();
                fs();
                double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
                best[k] = std::min(best[k], ns);
                ++k;
            }(),
            ...);
    }
    return best;
}

const Box kFull{0, 0, kWidth, kHeight};
const Box kSmall{300, 300, 400, 320};  // 100 x 20, among the memo lines

void BM_FullRepaint(benchmark::State& state) {
    Desktop d;
    d.paint(kFull);  // fonts, glyphs and the wallpaper are loaded once
    for (auto _ : state) d.paint(kFull);
    auto [floor, full] = best_ns(
        200, [&] { d.floor(); }, [&] { d.paint(kFull); });
    state.counters["floor_ns"] = floor;
    state.counters["repaint_ns"] = full;
    state.counters["ratio_to_floor"] = full / floor;  // goal: under 2
}

void BM_SmallRepaint(benchmark::State& state) {
    Desktop d;
    d.paint(kFull);
    for (auto _ : state) d.paint(kSmall);
    auto [floor, full, small] = best_ns(
        200, [&] { d.floor(); }, [&] { d.paint(kFull); }, [&] { d.paint(kSmall); });
    state.counters["floor_ns"] = floor;
    state.counters["full_ns"] = full;
    state.counters["repaint_ns"] = small;
    state.counters["ratio_to_full"] = small / full;  // goal: under 0.05
}

void BM_Floor(benchmark::State& state) {
    Desktop d;
    for (auto _ : state) d.floor();
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
