// A picture in memory: the screen framebuffer or a bitmap's pixels, 32 bits a pixel as 0x00RRGGBB,
// rows from the top, no padding.
#pragma once

#include <cstdint>
#include <vector>

#include "w16/types.h"

namespace w16 {

struct Surface {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Surface() = default;
    // A surface of the given size, every pixel `fill` (black unless told).
    Surface(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}

    std::uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
    const std::uint32_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
    std::uint32_t at(int x, int y) const { return row(y)[x]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// COLORREF is 0x00BBGGRR; pixels are 0x00RRGGBB. The high byte of a COLORREF (palette flags) is
// ignored: this display has no palette.
constexpr std::uint32_t to_pixel(COLORREF c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr COLORREF to_colorref(std::uint32_t p) {
    return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

}  // namespace w16
