// Golden pictures: a part of the screen compared pixel for pixel with a PNG file kept beside the
// tests. With W16_UPDATE_GOLDEN set in the environment the picture is written first, which is how
// a golden file is made or renewed (look at it before committing it).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "display/png.h"
#include "gdi/screen_dc.h"
#include "gdi/surface.h"
#include "core/session.h"

namespace w16::test {

// The screen's pixels inside `rc` (screen coordinates), row by row.
inline std::vector<std::uint32_t> screen_pixels(Session& session, const RECT& rc) {
    const Surface& screen = w16::screen(session);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    std::vector<std::uint32_t> got(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            got[static_cast<size_t>(y * w + x)] = screen.at(rc.left + x, rc.top + y);
    return got;
}

// Whether the window's whole picture on the screen (frame included) equals the golden file.
inline ::testing::AssertionResult window_matches_golden(Session& session, HWND hwnd,
                                                        const std::filesystem::path& golden) {
    RECT rc;
    GetWindowRect(hwnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const std::vector<std::uint32_t> got = screen_pixels(session, rc);
    if (std::getenv("W16_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        display::PixelView view{got.data(), w, h, w};
        std::ofstream(golden, std::ios::binary) << encode_png(view);
    }
    std::ifstream in(golden, std::ios::binary);
    if (!in) {
        return ::testing::AssertionFailure()
               << "no golden picture " << golden << " (W16_UPDATE_GOLDEN=1 makes it)";
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    int gw = 0, gh = 0;
    std::vector<std::uint32_t> want;
    if (!decode_png(bytes.str(), &gw, &gh, &want)) {
        return ::testing::AssertionFailure() << golden << " is not a PNG picture";
    }
    if (gw != w || gh != h) {
        return ::testing::AssertionFailure()
               << golden << " is " << gw << "x" << gh << ", the window " << w << "x" << h;
    }
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i) differ += want[i] != got[i];
    if (differ) return ::testing::AssertionFailure() << differ << " pixels differ from " << golden;
    return ::testing::AssertionSuccess();
}

}  // namespace w16::test
