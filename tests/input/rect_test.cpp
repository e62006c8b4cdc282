/*
 * Checks the rectangle calls of windows.h through tables of inputs and expected results. The first
 * test fixes which edges belong to a rectangle, the next how empty ones count in unions and
 * intersections, and the last what subtraction leaves. The helpers test instead carries one
 * rectangle through a chain of calls, so each expected value there depends on the steps before it.
 */
#include <gtest/gtest.h>

#include "windows.h"

namespace {

// Lets the tests write a == b on rectangles. Equality rests on EqualRect, so a fault there would
// show in nearly every test here.
bool operator==(const RECT& a, const RECT& b) {
    return EqualRect(&a, &b);
}

TEST(Rect, PointInsideMeansLeftTopInRightBottomOut) {
    RECT rc{10, 20, 30, 40};
    struct Case {
        POINT pt;
        BOOL in;
    } cases[] = {{{10, 20}, TRUE},  {{29, 39}, TRUE}, {{30, 20}, FALSE},
                 {{10, 40}, FALSE}, {{9, 25}, FALSE}, {{15, 19}, FALSE}};
    for (const auto& c : cases) EXPECT_EQ(PtInRect(&rc, c.pt), c.in) << c.pt.x << "," << c.pt.y;
    // Left equals right, so no x satisfies 5 <= x < 5 and even the rectangle's own corner is
    // outside.
    RECT empty{5, 5, 5, 10};
    EXPECT_FALSE(PtInRect(&empty, POINT{5, 5}));
    EXPECT_FALSE(PtInRect(nullptr, POINT{0, 0}));
}

TEST(Rect, UnionAndIntersectionTreatEmptyRectanglesAsNothing) {
    struct Case {
        RECT a, b;
        RECT uni;
        BOOL uni_ok;
        RECT isect;
        BOOL isect_ok;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}, TRUE, {5, 5, 10, 10}, TRUE},
        {{0, 0, 0, 0}, {5, 5, 20, 20}, {5, 5, 20, 20}, TRUE, {0, 0, 0, 0}, FALSE},
        {{-30, 3, 4, 3}, {1, 2, 3, 4}, {1, 2, 3, 4}, TRUE, {0, 0, 0, 0}, FALSE},
        {{0, 0, 0, 0}, {7, 7, 7, 9}, {0, 0, 0, 0}, FALSE, {0, 0, 0, 0}, FALSE},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}, TRUE, {0, 0, 0, 0}, FALSE},
        {{-20, -20, -10, -10},
         {-15, -30, 5, -12},
         {-20, -30, 5, -10},
         TRUE,
         {-15, -20, -10, -12},
         TRUE},
    };
    for (const auto& c : cases) {
        // The 99s show that the call writes its output even when it returns FALSE, since the
        // expected rectangle is then all zeros.
        RECT out{99, 99, 99, 99};
        EXPECT_EQ(UnionRect(&out, &c.a, &c.b), c.uni_ok);
        EXPECT_TRUE(out == c.uni);
        out = RECT{99, 99, 99, 99};
        EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.isect_ok);
        EXPECT_TRUE(out == c.isect);
    }
}

TEST(Rect, SmallHelpers) {
    RECT rc;
    SetRect(&rc, 1, 2, 3, 4);
    EXPECT_TRUE(rc == (RECT{1, 2, 3, 4}));
    OffsetRect(&rc, -5, 10);
    EXPECT_TRUE(rc == (RECT{-4, 12, -2, 14}));
    InflateRect(&rc, 2, -1);
    EXPECT_TRUE(rc == (RECT{-6, 13, 0, 13}));
    // Top and bottom have met at 13, so the rectangle is empty although it is still 6 wide.
    EXPECT_TRUE(IsRectEmpty(&rc));
    RECT copy;
    CopyRect(&copy, &rc);
    EXPECT_TRUE(EqualRect(&copy, &rc));
    SetRectEmpty(&copy);
    EXPECT_TRUE(copy == (RECT{0, 0, 0, 0}));
    // 16-bit coordinates wrap as they did.
    RECT edge{32760, 0, 32767, 1};
    OffsetRect(&edge, 10, 0);
    // 32760 + 10 = 32770, which as a signed 16-bit value is 32770 - 65536 = -32766.
    EXPECT_EQ(edge.left, -32766);
    // Null pointers do nothing.
    SetRect(nullptr, 1, 1, 1, 1);
    OffsetRect(nullptr, 1, 1);
    EXPECT_TRUE(IsRectEmpty(nullptr));
    EXPECT_FALSE(UnionRect(nullptr, &rc, &rc));
}

TEST(Rect, SubtractLeavesARectangleOnlyWhenACutSpansASide) {
    struct Case {
        RECT a, b, out;
        BOOL ok;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 0, 20, 10}, {0, 0, 5, 10}, TRUE},
        {{0, 0, 10, 10}, {0, -5, 20, 3}, {0, 3, 10, 10}, TRUE},
        {{0, 0, 10, 10}, {2, 2, 4, 4}, {0, 0, 10, 10}, TRUE},
        {{0, 0, 10, 10}, {-1, -1, 11, 11}, {0, 0, 0, 0}, FALSE},
    };
    for (const auto& c : cases) {
        RECT out;
        EXPECT_EQ(SubtractRect(&out, &c.a, &c.b), c.ok);
        EXPECT_TRUE(out == c.out);
    }
}

}  // namespace
