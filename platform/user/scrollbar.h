// The scroll bar control (class "SCROLLBAR", SBS_HORZ) and the geometry its drawing, hit testing
// and thumb dragging share.
#pragma once

#include "w16/types.h"

namespace w16 {

// A horizontal scroll bar of `width` x `height` pixels showing `pos` in [min, max].
struct ScrollGeometry {
    INT width = 0, height = 0;
    INT arrow = 0;       // width of each arrow box: square, or half the bar when it is short
    INT thumb = 0;       // width of the thumb; 0 when none is shown
    INT thumb_left = 0;  // left edge of the thumb
    INT track_left = 0;  // the shaft between the arrows: [track_left, track_right)
    INT track_right = 0;

    enum class Part { none, left_arrow, page_left, thumb, page_right, right_arrow };

    static ScrollGeometry make(INT width, INT height, INT min, INT max, INT pos);
    Part hit(INT x, INT y) const;
    // The position a thumb dragged so that its left edge is at `left` stands for.
    INT position_at(INT left, INT min, INT max) const;
};

// The scroll codes a press on each part sends (SB_LINELEFT ... SB_PAGERIGHT), -1 for the thumb
// and for no part.
INT scroll_code_for(ScrollGeometry::Part part);

}  // namespace w16
