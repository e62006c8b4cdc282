// A picture in memory: the screen framebuffer or a bitmap's pixels, 32 bits a pixel as 0x00RRGGBB,
// rows from the top, no padding. Its pixels are its own, or (the screen) memory that a display
// gives and keeps, which the display reads as it is.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "w16/types.h"

namespace w16 {

struct Surface {
    int width = 0;
    int height = 0;

    Surface() = default;
    // A surface of the given size, every pixel `fill` (black unless told).
    Surface(int w, int h, std::uint32_t fill = 0)
        : width(w),
          height(h),
          own_(static_cast<size_t>(w) * static_cast<size_t>(h), fill),
          data_(own_.data()) {}
    // A surface on w x h pixels that someone else keeps for as long as it lives, as they are.
    // A copy of it has pixels of its own.
    static Surface on(std::uint32_t* memory, int w, int h) {
        Surface s;
        s.width = w;
        s.height = h;
        s.data_ = memory;
        return s;
    }
    Surface(const Surface& o)
        : width(o.width),
          height(o.height),
          own_(o.pixels().begin(), o.pixels().end()),
          data_(own_.data()) {}
    Surface(Surface&& o) noexcept
        : width(o.width), height(o.height), own_(std::move(o.own_)), data_(o.data_) {
        o.width = o.height = 0;
        o.data_ = nullptr;
    }
    Surface& operator=(const Surface& o) {
        if (this != &o) *this = Surface(o);
        return *this;
    }
    Surface& operator=(Surface&& o) noexcept {
        width = o.width;
        height = o.height;
        own_ = std::move(o.own_);
        data_ = o.data_;
        o.width = o.height = 0;
        o.data_ = nullptr;
        return *this;
    }

    std::span<std::uint32_t> pixels() {
        return {data_, static_cast<size_t>(width) * static_cast<size_t>(height)};
    }
    std::span<const std::uint32_t> pixels() const {
        return {data_, static_cast<size_t>(width) * static_cast<size_t>(height)};
    }
    std::uint32_t* row(int y) { return data_ + static_cast<size_t>(y) * width; }
    const std::uint32_t* row(int y) const { return data_ + static_cast<size_t>(y) * width; }
    std::uint32_t at(int x, int y) const { return row(y)[x]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

  private:
    std::vector<std::uint32_t> own_;  // empty for pixels kept by someone else
    std::uint32_t* data_ = nullptr;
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
