// How a display's monitors become the session's: the display measures them from its own corner
// (an X screen's top left), the session from its primary monitor's top left.
#pragma once

#include <span>
#include <vector>

#include "display/backend.h"

namespace w16::display {

struct MonitorLayout {
    std::vector<Monitor> monitors;   // screen coordinates: the primary one's top left is 0, 0
    int origin_x = 0, origin_y = 0;  // where the screen's 0, 0 is in the display's pixels
    Box screen;                      // the box around the monitors, in screen coordinates
};

// The monitors of a display of width x height pixels, in its own pixels: each cut to the
// display's part (those left with no pixels dropped), one of them primary (the first marked
// one, else the first), in their order; none at all: the whole display is the one monitor.
MonitorLayout lay_out_monitors(std::span<const Monitor> in_display, int width, int height);

}  // namespace w16::display
