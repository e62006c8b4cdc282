// Scroll bar geometry: parts under the pointer and thumb positions, on the bars of the colour
// dialog (96 x 16 pixels, range 0 to 255).
#include <gtest/gtest.h>
#include <windows.h>

#include "user/scrollbar.h"

using w16::ScrollGeometry;
using Part = ScrollGeometry::Part;

TEST(ScrollGeometry, PartsOfABar) {
    ScrollGeometry g = ScrollGeometry::make(96, 16, 0, 255, 0);
    EXPECT_EQ(g.arrow, 16);
    EXPECT_EQ(g.thumb, 16);
    EXPECT_EQ(g.thumb_left, 16);
    g = ScrollGeometry::make(96, 16, 0, 255, 255);
    EXPECT_EQ(g.thumb_left, 96 - 32);
    g = ScrollGeometry::make(96, 16, 0, 255, 128);
    struct Case {
        int x;
        Part part;
        int code;
    };
    const Case cases[] = {
        {0, Part::left_arrow, SB_LINELEFT},
        {15, Part::left_arrow, SB_LINELEFT},
        {16, Part::page_left, SB_PAGELEFT},
        {g.thumb_left - 1, Part::page_left, SB_PAGELEFT},
        {g.thumb_left, Part::thumb, -1},
        {g.thumb_left + 15, Part::thumb, -1},
        {g.thumb_left + 16, Part::page_right, SB_PAGERIGHT},
        {79, Part::page_right, SB_PAGERIGHT},
        {80, Part::right_arrow, SB_LINERIGHT},
        {95, Part::right_arrow, SB_LINERIGHT},
        {96, Part::none, -1},
        {-1, Part::none, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g.hit(static_cast<INT>(c.x), 8), c.part) << "x=" << c.x;
        EXPECT_EQ(w16::scroll_code_for(g.hit(static_cast<INT>(c.x), 8)), c.code) << "x=" << c.x;
    }
}

TEST(ScrollGeometry, ThumbPositionsRoundTrip) {
    for (INT pos : {0, 1, 50, 127, 128, 254, 255}) {
        ScrollGeometry g = ScrollGeometry::make(96, 16, 0, 255, pos);
        INT back = g.position_at(g.thumb_left, 0, 255);
        // 48 pixels of travel for 255 steps: a pixel of thumb stands for about 5.3 positions.
        EXPECT_NEAR(back, pos, 6) << pos;
    }
    ScrollGeometry g = ScrollGeometry::make(96, 16, 0, 255, 0);
    EXPECT_EQ(g.position_at(-50, 0, 255), 0);
    EXPECT_EQ(g.position_at(500, 0, 255), 255);
}

TEST(ScrollGeometry, ShortBarsAndEmptyRanges) {
    ScrollGeometry g = ScrollGeometry::make(20, 16, 0, 255, 10);
    EXPECT_EQ(g.arrow, 10);  // two arrows share the width, no thumb
    EXPECT_EQ(g.thumb, 0);
    EXPECT_EQ(g.hit(9, 1), Part::left_arrow);
    EXPECT_EQ(g.hit(10, 1), Part::right_arrow);
    g = ScrollGeometry::make(96, 16, 5, 5, 5);  // nothing to scroll: no thumb
    EXPECT_EQ(g.thumb, 0);
    EXPECT_EQ(g.hit(40, 1), Part::none);
    g = ScrollGeometry::make(0, 0, 0, 10, 3);
    EXPECT_EQ(g.hit(0, 0), Part::none);
}
