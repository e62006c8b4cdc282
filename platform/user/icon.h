// Icon and cursor pictures as the resource loader makes them and GDI and the display draw them.
#pragma once

#include <cstdint>
#include <vector>

#include "w16/types.h"

namespace w16 {

class Session;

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
};

// The picture of a live icon or cursor handle; null for a stale or wrong handle.
const IconImage* find_icon_image(Session& session, HICON icon);

}  // namespace w16
