// Pixel work on a Surface: fills, raster operations, brush patterns. Callers clip first; these
// take boxes that lie inside the surface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gdi/dc.h"
#include "gdi/surface.h"

namespace w16 {

inline void fill_box(Surface& s, const Box& b, std::uint32_t px) {
    if (b.empty()) return;
    // One row filled, the others copied from it: the copy is the faster store loop.
    std::uint32_t* first = s.row(b.top) + b.left;
    std::fill(first, first + b.width(), px);
    const size_t bytes = sizeof(std::uint32_t) * static_cast<size_t>(b.width());
    for (int y = b.top + 1; y < b.bottom; ++y) std::memcpy(s.row(y) + b.left, first, bytes);
}

// A ternary raster operation (the middle byte of a ROP code): the result bit for pattern P,
// source S and destination D is bit P*4 + S*2 + D of the byte.
inline std::uint32_t rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r & 0xFFFFFFu;
}

inline bool rop3_uses_source(std::uint8_t code) {
    return (((code >> 2) ^ code) & 0x33) != 0;
}
inline bool rop3_uses_pattern(std::uint8_t code) {
    return (((code >> 4) ^ code) & 0x0F) != 0;
}
inline bool rop3_uses_dest(std::uint8_t code) {
    return (((code >> 1) ^ code) & 0x55) != 0;
}

constexpr std::uint8_t kPatCopy = 0xF0;
constexpr std::uint8_t kSrcCopy = 0xCC;

// The ROP3 byte that does what a binary raster operation (R2_*) does with the pen as pattern.
inline std::uint8_t rop2_as_rop3(int r2) {
    int t = r2 - 1;  // bit P*2 + D of t is the result for pen P and destination D
    std::uint8_t code = 0;
    for (int i = 0; i < 8; ++i) {
        int p = (i >> 2) & 1, d = i & 1;
        if ((t >> (p * 2 + d)) & 1) code = static_cast<std::uint8_t>(code | (1 << i));
    }
    return code;
}

// What a brush paints: nothing, one colour, or an 8 x 8 hatch aligned to the screen, whose gaps
// take the background colour in OPAQUE mode and are left alone in TRANSPARENT mode.
struct Pattern {
    bool none = true;
    std::uint32_t fg = 0, bg = 0;
    int hatch = -1;  // -1: solid
    bool bg_opaque = true;

    // Whether (x, y) in device coordinates gets a pattern pixel, and which.
    bool at(int x, int y, std::uint32_t& px) const {
        if (hatch < 0) {
            px = fg;
            return true;
        }
        int hx = x & 7, hy = y & 7;
        bool on = false;
        switch (hatch) {
            case 0:
                on = hy == 7;
                break;
            case 1:
                on = hx == 7;
                break;
            case 2:
                on = hx == hy;
                break;
            case 3:
                on = hx + hy == 7;
                break;
            case 4:
                on = hy == 7 || hx == 7;
                break;
            default:
                on = hx == hy || hx + hy == 7;
                break;
        }
        px = on ? fg : bg;
        return on || bg_opaque;
    }
};

Pattern pattern_of(GdiState& g, const DcObject& dc, WORD brush);

// Paints `b` (already clipped) with the pattern under a ROP3 that does not use a source, and marks
// what it paints in `cover` (null: none).
void pattern_box(Surface& s, const Box& b, const Pattern& p, std::uint8_t code, Coverage* cover);

}  // namespace w16
