// What of the desktop is covered: the pixels that drawing on the desktop (the desktop window and
// its child windows) painted, but not the desktop's own erase of its wallpaper, which uncovers
// what it paints. A display that shows the session over a desktop of its own shows only these
// pixels and takes clicks only in the input region: the boxes that the covering drawing calls
// filled or drew in (the cells of a text, so a click between its letters is the text's).
//
// The desktop's erase paints nothing where the coverage is kept (the display shows its own
// desktop there): a second set of bits says which pixels it erased and nothing has drawn since,
// the pixels that hold what was there before.
//
// One bit a pixel, so that marking a filled box costs a thirty-second of filling it. The input
// boxes are gathered in a list and made a region only when asked for (or when the list grows
// long): an erase of all that was drawn since (a whole repaint) just forgets the list.
#pragma once

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gdi/region.h"

namespace w16 {

class Coverage {
  public:
    void resize(int width, int height) {
        width_ = width;
        height_ = height;
        // One word more than the pixels need, so that bits shifted past a row's last pixel word
        // land in a word of that row.
        words_ = (width + 63) / 64 + 1;
        bits_.assign(static_cast<size_t>(words_) * static_cast<size_t>(height), 0);
        erased_.assign(bits_.size(), 0);
        input_.clear();
        pending_.clear();
    }
    // Whether it is kept at all (a screen size was given).
    bool kept() const { return width_ > 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    int words_per_row() const { return words_; }
    const std::uint64_t* bits() const { return bits_.data(); }

    bool at(int x, int y) const { return (row(y)[x / 64] >> (x % 64)) & 1u; }
    // Whether the erase left the pixel as it was, and nothing on the desktop or over it drew it
    // since.
    bool stale(int x, int y) const {
        const size_t i = static_cast<size_t>(y) * words_ + x / 64;
        return ((erased_[i] & ~bits_[i]) >> (x % 64)) & 1u;
    }

    // Boxes and pixels lie inside the screen (drawing is clipped to it first).
    void mark(const Box& b) { set_box(bits_, b, true); }
    // A window that is not on the desktop drew in `area`: none of its pixels is stale.
    void drawn_over(const Region& area) {
        for (const Box& b : area.boxes()) set_box(erased_, b, false);
    }
    void mark_pixel(int x, int y) { row(y)[x / 64] |= std::uint64_t{1} << (x % 64); }
    // Bit i of `bits` is the pixel x + i of row y (bits for pixels outside the screen are not
    // set by the caller; x may lie left of the screen).
    void mark_bits(int y, int x, std::uint64_t bits) {
        if (x < 0) {
            if (x <= -64) return;
            bits >>= -x;
            x = 0;
        }
        std::uint64_t* r = row(y) + x / 64;
        const int s = x % 64;
        r[0] |= bits << s;
        r[1] |= (bits >> 1) >> (63 - s);  // nothing when s is 0
    }

    // The erase painted `area` (erased: painted nothing there): its pixels and its input are
    // uncovered.
    void uncover(const Region& area, bool erased = false) {
        for (const Box& b : area.boxes()) {
            set_box(bits_, b, false);
            if (erased) set_box(erased_, b, true);
        }
        if (!pending_.empty()) {
            pixman_box32_t h{hull_.left, hull_.top, hull_.right, hull_.bottom};
            if (pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(area.raw()),
                                                   &h) == PIXMAN_REGION_IN)
                pending_.clear();
            else
                settle();
        }
        input_.subtract(area);
    }

    void note_input(const Box& b) {
        if (pending_.empty()) {
            hull_ = b;
        } else {
            hull_ = {std::min(hull_.left, b.left), std::min(hull_.top, b.top),
                     std::max(hull_.right, b.right), std::max(hull_.bottom, b.bottom)};
            // Runs of drawing in one place (a text's background, then its letters) make one box.
            Box& last = pending_.back();
            if (contains(last, b)) return;
            if (contains(b, last)) {
                last = b;
                return;
            }
        }
        pending_.push_back(b);
        if (pending_.size() >= kMaxPending) settle();
    }
    const Region& input() {
        settle();
        return input_;
    }

  private:
    static constexpr size_t kMaxPending = 4096;
    static bool contains(const Box& outer, const Box& inner) {
        return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
               outer.bottom >= inner.bottom;
    }
    void settle() {
        if (pending_.empty()) return;
        input_.unite(Region(std::span<const Box>(pending_)));
        pending_.clear();
    }
    std::uint64_t* row(int y) { return bits_.data() + static_cast<size_t>(y) * words_; }
    const std::uint64_t* row(int y) const { return bits_.data() + static_cast<size_t>(y) * words_; }
    void set_box(std::vector<std::uint64_t>& bits, const Box& b, bool on) {
        if (b.empty()) return;
        const int lw = b.left / 64, rw = (b.right - 1) / 64;
        const std::uint64_t lmask = ~std::uint64_t{0} << (b.left % 64);
        const std::uint64_t rmask = ~std::uint64_t{0} >> (63 - (b.right - 1) % 64);
        for (int y = b.top; y < b.bottom; ++y) {
            std::uint64_t* r = bits.data() + static_cast<size_t>(y) * words_;
            if (lw == rw) {
                apply(r[lw], lmask & rmask, on);
                continue;
            }
            apply(r[lw], lmask, on);
            for (int w = lw + 1; w < rw; ++w) r[w] = on ? ~std::uint64_t{0} : 0;
            apply(r[rw], rmask, on);
        }
    }
    static void apply(std::uint64_t& word, std::uint64_t mask, bool on) {
        word = on ? word | mask : word & ~mask;
    }

    int width_ = 0, height_ = 0, words_ = 0;
    std::vector<std::uint64_t> bits_, erased_;
    Region input_;
    std::vector<Box> pending_;
    Box hull_;
};

}  // namespace w16
