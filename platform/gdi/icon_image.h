// Icon and cursor pictures: what the resource loader makes, what GDI draws into a DC and what the
// host hands the display as a cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace w16 {

struct IconImage {
    int width = 0;
    int height = 0;
    int hotspot_x = 0;  // cursors only
    int hotspot_y = 0;
    bool is_cursor = false;
    // Per pixel, row by row from the top: the AND mask (1: keep the screen pixel) and the XOR
    // colour 0x00RRGGBB, drawn as Windows does: screen = (screen AND mask) XOR colour.
    std::vector<std::uint8_t> and_mask;
    std::vector<std::uint32_t> xor_color;

    // The smallest box holding every pixel that changes the screen (AND 0 or colour not 0),
    // found when the picture is first drawn (a picture does not change once it is drawn): most
    // icons leave much of their square alone.
    struct InkBox {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    const InkBox& ink() const {
        if (!ink_known_) {
            ink_ = find_ink();
            ink_known_ = true;
        }
        return ink_;
    }

    // Per row, bit x set where the pixel changes the screen; empty for a picture wider than 64.
    const std::vector<std::uint64_t>& ink_rows() const {
        if (!ink_rows_known_) {
            ink_rows_known_ = true;
            const std::size_t n =
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            if (width <= 64 && and_mask.size() >= n && xor_color.size() >= n) {
                ink_rows_.assign(static_cast<std::size_t>(height), 0);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        std::size_t i = static_cast<std::size_t>(y) * width + x;
                        if (!and_mask[i] || xor_color[i])
                            ink_rows_[static_cast<std::size_t>(y)] |= std::uint64_t{1} << x;
                    }
                }
            }
        }
        return ink_rows_;
    }

  private:
    InkBox find_ink() const {
        InkBox b{width, height, 0, 0};
        const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (and_mask.size() < n || xor_color.size() < n) return {0, 0, width, height};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
                if (and_mask[i] && xor_color[i] == 0) continue;
                if (x < b.left) b.left = x;
                if (y < b.top) b.top = y;
                if (x + 1 > b.right) b.right = x + 1;
                if (y + 1 > b.bottom) b.bottom = y + 1;
            }
        }
        if (b.right <= b.left) return {};  // nothing at all
        return b;
    }
    mutable InkBox ink_;
    mutable bool ink_known_ = false;
    mutable std::vector<std::uint64_t> ink_rows_;
    mutable bool ink_rows_known_ = false;
};

}  // namespace w16
