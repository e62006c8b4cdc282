/*
 * Cuts each monitor to the display and settles on one primary, then shifts them all so that the
 * primary starts at 0, 0, growing the box around them in the same pass.
 */
#include "display/monitor_layout.h"

#include <algorithm>

namespace w16::display {

MonitorLayout lay_out_monitors(std::span<const Monitor> in_display, int width, int height) {
    MonitorLayout out;
    bool primary = false;
    for (const Monitor& m : in_display) {
        Monitor cut{{std::max(m.rect.left, 0), std::max(m.rect.top, 0),
                     std::min(m.rect.right, width), std::min(m.rect.bottom, height)},
                    m.primary && !primary};
        if (cut.rect.empty()) continue;
        primary = primary || cut.primary;
        out.monitors.push_back(cut);
    }
    if (out.monitors.empty()) out.monitors.push_back({{0, 0, width, height}, true});
    // Also reached when the marked monitor lay outside the display and was dropped.
    if (!primary) out.monitors.front().primary = true;
    for (const Monitor& m : out.monitors) {
        if (!m.primary) continue;
        out.origin_x = m.rect.left;
        out.origin_y = m.rect.top;
    }
    out.screen = out.monitors.front().rect;
    for (Monitor& m : out.monitors) {
        m.rect = {m.rect.left - out.origin_x, m.rect.top - out.origin_y,
                  m.rect.right - out.origin_x, m.rect.bottom - out.origin_y};
        // Start the box again from the first monitor's shifted place: with the primary at 1920, a
        // monitor at 0 to 1920 is now at -1920 to 0.
        if (&m == &out.monitors.front()) out.screen = m.rect;
        out.screen = {std::min(out.screen.left, m.rect.left), std::min(out.screen.top, m.rect.top),
                      std::max(out.screen.right, m.rect.right),
                      std::max(out.screen.bottom, m.rect.bottom)};
    }
    return out;
}

}  // namespace w16::display
