// Where the arrows, the shaft and the thumb of a horizontal scroll bar are. As in Windows 3.1 the
// arrow boxes are square (as wide as the bar is high) and the thumb is as wide as an arrow; a bar
// too short for both arrows shares its width between them and shows no thumb.
#include "user/scrollbar.h"

#include <algorithm>

#include "w16/constants.h"

namespace w16 {

ScrollGeometry ScrollGeometry::make(INT width, INT height, INT min, INT max, INT pos) {
    ScrollGeometry g;
    g.width = std::max<INT>(width, 0);
    g.height = std::max<INT>(height, 0);
    g.arrow = g.height;
    if (2 * g.arrow > g.width) g.arrow = static_cast<INT>(g.width / 2);
    g.track_left = g.arrow;
    g.track_right = static_cast<INT>(g.width - g.arrow);
    const int track = g.track_right - g.track_left;
    if (max > min && track >= g.arrow && g.arrow > 0) {
        g.thumb = g.arrow;
        const int p = std::clamp<int>(pos, min, max);
        const long travel = track - g.thumb;
        g.thumb_left =
            static_cast<INT>(g.track_left + (static_cast<long>(p - min) * travel) / (max - min));
    }
    return g;
}

ScrollGeometry::Part ScrollGeometry::hit(INT x, INT y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Part::none;
    if (x < track_left) return Part::left_arrow;
    if (x >= track_right) return Part::right_arrow;
    if (thumb == 0) return Part::none;  // a shaft without a thumb does nothing
    if (x < thumb_left) return Part::page_left;
    if (x >= thumb_left + thumb) return Part::page_right;
    return Part::thumb;
}

INT ScrollGeometry::position_at(INT left, INT min, INT max) const {
    const long travel = track_right - track_left - thumb;
    if (thumb == 0 || travel <= 0 || max <= min) return min;
    const long off = std::clamp<long>(left - track_left, 0, travel);
    // Rounded to the nearest position, so that the thumb sits where it is let go.
    return static_cast<INT>(min + (off * (max - min) + travel / 2) / travel);
}

INT scroll_code_for(ScrollGeometry::Part part) {
    switch (part) {
        case ScrollGeometry::Part::left_arrow:
            return SB_LINELEFT;
        case ScrollGeometry::Part::right_arrow:
            return SB_LINERIGHT;
        case ScrollGeometry::Part::page_left:
            return SB_PAGELEFT;
        case ScrollGeometry::Part::page_right:
            return SB_PAGERIGHT;
        default:
            return -1;
    }
}

}  // namespace w16
