// Regions: the operations as a table, each result compared band by band.
#include <gtest/gtest.h>

#include "gdi/region.h"

namespace w16 {
namespace {

// Runs one region operation per table row on two boxes and compares the resulting list of boxes
// exactly. A box includes its left and top edges and excludes right and bottom, so boxes can touch
// without sharing a pixel. A second test covers moving a region and asking about points and
// overlaps.
enum class Op { Unite, Intersect, Subtract };

struct RegionCase {
    const char* name;
    Box a, b;
    Op op;
    std::vector<Box> expected;  // the bands, top to bottom, left to right
};

// In the overlap union, rows 0 and 1 belong to a alone, rows 2 and 3 span both from 0 to 6, and
// rows 4 and 5 belong to b alone, hence three bands.
const RegionCase kCases[] = {
    {"disjoint union keeps both",
     {0, 0, 2, 2},
     {4, 0, 6, 2},
     Op::Unite,
     {{0, 0, 2, 2}, {4, 0, 6, 2}}},
    {"touching union merges", {0, 0, 2, 2}, {2, 0, 4, 2}, Op::Unite, {{0, 0, 4, 2}}},
    {"overlap union makes bands",
     {0, 0, 4, 4},
     {2, 2, 6, 6},
     Op::Unite,
     {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
    {"intersection", {0, 0, 4, 4}, {2, 2, 6, 6}, Op::Intersect, {{2, 2, 4, 4}}},
    {"disjoint intersection is empty", {0, 0, 2, 2}, {3, 3, 4, 4}, Op::Intersect, {}},
    {"a hole",
     {0, 0, 3, 3},
     {1, 1, 2, 2},
     Op::Subtract,
     {{0, 0, 3, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}, {0, 2, 3, 3}}},
    {"subtracting all of it", {1, 1, 2, 2}, {0, 0, 3, 3}, Op::Subtract, {}},
    {"an empty box adds nothing", {0, 0, 2, 2}, {5, 5, 5, 9}, Op::Unite, {{0, 0, 2, 2}}},
    {"huge boxes stay representable",
     {-32768, -32768, 32767, 32767},
     {0, 0, 10, 10},
     Op::Intersect,
     {{0, 0, 10, 10}}},
};

TEST(RegionTest, OperationsGiveTheExpectedBands) {
    for (const RegionCase& c : kCases) {
        Region r(c.a);
        switch (c.op) {
            case Op::Unite:
                r.unite(c.b);
                break;
            case Op::Intersect:
                r.intersect(c.b);
                break;
            case Op::Subtract:
                r.subtract(c.b);
                break;
        }
        // The right area cut into other bands, or listed in another order, fails too.
        EXPECT_EQ(r.boxes(), c.expected) << c.name;
        EXPECT_EQ(r.empty(), c.expected.empty()) << c.name;
    }
}

TEST(RegionTest, OffsetBoundsAndPointTests) {
    Region r(Box{0, 0, 2, 2});
    r.unite(Box{4, 4, 6, 6});
    r.offset(10, -1);
    EXPECT_EQ(r.bounds(), (Box{10, -1, 16, 5}));
    EXPECT_TRUE(r.contains(10, -1));
    EXPECT_FALSE(r.contains(12, -1));  // right edge is outside
    EXPECT_FALSE(r.contains(12, 2));
    EXPECT_TRUE(r.intersects(Box{15, 4, 20, 20}));
    // This box fills the gap between {10, -1, 12, 1} and {14, 3, 16, 5}; it lies within the bounds
    // but overlaps neither.
    EXPECT_FALSE(r.intersects(Box{12, 0, 14, 3}));
    EXPECT_TRUE(Region().bounds().empty());
}

}  // namespace
}  // namespace w16
