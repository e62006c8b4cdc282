// The arithmetic of the strip placement, the memo list, snapping and list reordering, on the
// program's own tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "store/store_reset.h"
#include "test_session.h"
#include "vornalis_int.h"

namespace {

// Checks the placement functions by calling them directly on the global tables and comparing the
// resulting coordinates. The tests share those globals, so SetUp empties the memo store and fixes
// the display metrics before each one. The expected numbers follow from these metrics: seven
// 32-pixel buttons make a 224-pixel strip, and a 16-pixel font plus 4 pixels of space makes a list
// step of 20.
class Layout : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetMemoStore();
        // No expected button x is -1, so a button that a placement call skipped shows up in the
        // comparison.
        for (auto& b : ButtonTable) b.x = -1, b.y = 0;
        DisplaySettings.ScreenWidth = 640;
        DisplaySettings.ScreenHeight = 480;
        DisplaySettings.ButtonWidth = 32;
        DisplaySettings.ButtonHight = 32;
        DisplaySettings.FontHeight = 16;
        DisplaySettings.LineSpace = 4;
    }

    std::vector<int> Xs() const {
        std::vector<int> xs;
        for (const auto& b : ButtonTable) xs.push_back(b.x);
        return xs;
    }

    // The text must fit its slot together with the terminating zero, as strcpy checks no length.
    // Rectangles left out are written as zeros, replacing what the slot held; DateMark is not
    // touched.
    static void SetMemo(int slot, const char* text, RECT list = {}, RECT free = {}) {
        std::strcpy(MemoTable.Text[slot], text);
        MemoTable.ListRect[slot] = list;
        MemoTable.FreeRect[slot] = free;
    }
};

TEST_F(Layout, PlaceStripLaysTheRowOutInEachCorner) {
    const std::vector<int> left = {0, 32, 64, 96, 128, 160, 192};
    // The row ends flush with the screen: 640 - 7 * 32 = 416 for the first button, and the last
    // one covers 608 to 640.
    const std::vector<int> right = {416, 448, 480, 512, 544, 576, 608};
    // Corners 0 and 1 are left top and bottom, 2 and 3 right top and bottom. The bottom y is 480 -
    // 32 = 448. The table is not reset between cases, so each placement has to overwrite the one
    // before.
    struct Case {
        BYTE corner;
        std::vector<int> xs;
        int y;
    } cases[] = {{0, left, 0}, {1, left, 448}, {2, right, 0}, {3, right, 448}};
    for (const auto& c : cases) {
        PlaceStrip(c.corner);
        EXPECT_EQ(Xs(), c.xs) << "corner " << int(c.corner);
        for (const auto& b : ButtonTable) EXPECT_EQ(b.y, c.y) << "corner " << int(c.corner);
    }
}

// Seven buttons of 48 pixels take 336, so the row runs from 304 to 640 and BTN_CMP, the last,
// starts at 592. The strip rectangle's right edge is exclusive, hence right - left is the full
// 336.
TEST_F(Layout, PlaceStripWithWideButtonsEndsAtTheRightEdge) {
    DisplaySettings.ButtonWidth = 48;
    DisplaySettings.ButtonHight = 24;
    PlaceStrip(POS_BOTTOMRIGHT);
    EXPECT_EQ(ButtonTable[0].x, 640 - 336);
    EXPECT_EQ(ButtonTable[BTN_CMP].x, 640 - 48);
    EXPECT_EQ(ButtonTable[0].y, 480 - 24);
    RECT rc;
    GetStripRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 336);
}

TEST_F(Layout, StackStripPutsEveryButtonAtTheMainButtonsPlace) {
    for (BYTE corner = 0; corner < 4; corner++) {
        PlaceStrip(corner);
        // Read before stacking, because StackStrip may change only x here and must keep the row's
        // height.
        int y = ButtonTable[0].y;
        StackStrip(corner);
        // Left corners collapse onto the first button's x and right corners onto the last one's,
        // so the stack touches the screen edge in both cases.
        int x = corner < 2 ? 0 : 608;
        for (const auto& b : ButtonTable) {
            EXPECT_EQ(b.x, x) << "corner " << int(corner);
            EXPECT_EQ(b.y, y) << "corner " << int(corner);
        }
    }
}

// Valid corners are 0 to 3. For any other value tried here both functions leave the table alone,
// so the strip keeps its bottom-right place from the first call.
TEST_F(Layout, AnotherCornerValueChangesNothing) {
    PlaceStrip(POS_BOTTOMRIGHT);
    auto before = Xs();
    PlaceStrip(4);
    StackStrip(255);
    EXPECT_EQ(Xs(), before);
    EXPECT_EQ(ButtonTable[0].y, 448);
}

TEST_F(Layout, ListStartsBesideTheStripsCorner) {
    // Top lists start at 36, just under the 32-pixel strip, and run down from slot 0. Bottom lists
    // start one step above the strip, 448 - 20 = 428, and run up from slot 49, so slot order still
    // reads from top to bottom. Right-hand lists begin at half the screen width, rounded down:
    // 1023 gives 511.
    struct Case {
        BYTE corner;
        int screenWidth;
        LISTLAYOUT expected;
    } cases[] = {
        {0, 640, {20, 36, 20, 0, 1}},      {1, 640, {20, 428, -20, 49, -1}},
        {2, 1024, {512, 36, 20, 0, 1}},    {2, 1023, {511, 36, 20, 0, 1}},
        {3, 640, {320, 428, -20, 49, -1}},
    };
    for (const auto& c : cases) {
        DisplaySettings.ScreenWidth = c.screenWidth;
        LISTLAYOUT lay{};
        ASSERT_TRUE(GetListLayout(c.corner, &lay));
        EXPECT_EQ(lay.x, c.expected.x) << "corner " << int(c.corner);
        EXPECT_EQ(lay.y, c.expected.y) << "corner " << int(c.corner);
        EXPECT_EQ(lay.dy, c.expected.dy) << "corner " << int(c.corner);
        EXPECT_EQ(lay.first, c.expected.first) << "corner " << int(c.corner);
        EXPECT_EQ(lay.step, c.expected.step) << "corner " << int(c.corner);
    }
    LISTLAYOUT lay{};
    EXPECT_FALSE(GetListLayout(4, &lay));
}

// Read as a signed byte, 255 would be -1 and the step 15 instead of 271. In a bottom corner the
// step is negated.
TEST_F(Layout, ListStepUsesTheUnsignedLineSpace) {
    DisplaySettings.LineSpace = 255;
    LISTLAYOUT lay{};
    ASSERT_TRUE(GetListLayout(POS_TOPLEFT, &lay));
    EXPECT_EQ(lay.dy, 255 + 16);
    DisplaySettings.LineSpace = 0;
    ASSERT_TRUE(GetListLayout(POS_BOTTOMLEFT, &lay));
    EXPECT_EQ(lay.dy, -16);
}

// A memo without a free place yet takes the line the list would give it: its place among the
// memos in slot order, counted from the strip's corner.
TEST_F(Layout, ListPlaceOfASlotCountsTheMemosBeforeIt) {
    SetMemo(0, "a");
    SetMemo(3, "b");
    SetMemo(7, "c");
    // From the top, the memos in lower slots are counted: slot 8 has three, so 36 + 3 * 20 = 96.
    // From the bottom, those in higher slots count: slot 0 has two, so 428 - 2 * 20 = 388.
    struct Case {
        BYTE corner;
        INT slot;
        POINT place;
    } cases[] = {
        {POS_TOPLEFT, 0, {20, 36}},        {POS_TOPLEFT, 3, {20, 56}},
        {POS_TOPLEFT, 5, {20, 76}},  // an empty slot: as if it held a memo
        {POS_TOPLEFT, 8, {20, 96}},        {POS_BOTTOMLEFT, 7, {20, 428}},
        {POS_BOTTOMLEFT, 0, {20, 388}},    {POS_TOPRIGHT, 3, {320, 56}},
        {POS_BOTTOMRIGHT, 49, {320, 428}},
    };
    for (const auto& c : cases) {
        // Starting at -1 exposes a call that reports success without writing the point.
        POINT pt{-1, -1};
        ASSERT_TRUE(GetListPlace(c.corner, c.slot, &pt));
        EXPECT_EQ(pt.x, c.place.x) << "corner " << int(c.corner) << " slot " << c.slot;
        EXPECT_EQ(pt.y, c.place.y) << "corner " << int(c.corner) << " slot " << c.slot;
    }
    POINT pt{};
    EXPECT_FALSE(GetListPlace(4, 0, &pt));
}

// Monitor lists as several screens give them: one screen, two side by side (one of them left of
// the first), one of two gone, and a smaller screen than the memos were placed on.
TEST(PullOntoMonitors, KeepsSixteenPixelsOfAMemoOnTheNearestMonitor) {
    const std::vector<RECT> one = {{0, 0, 640, 480}};
    const std::vector<RECT> two = {{0, 0, 640, 480}, {640, 0, 1920, 1024}};
    const std::vector<RECT> leftOfFirst = {{0, 0, 640, 480}, {-800, -100, 0, 500}};
    const std::vector<RECT> smaller = {{0, 0, 320, 200}};
    // Memos move without changing size, by the least that leaves sixteen pixels on in each
    // direction. On the 640-pixel screen left may be at most 624, so 625 to 700 becomes 624 to
    // 699; past the left edge, right must reach 16, so -300 to -250 becomes -34 to 16.
    struct Case {
        const char* what;
        const std::vector<RECT>* monitors;
        RECT memo;
        RECT shown;
    } cases[] = {
        {"wholly on", &one, {100, 100, 150, 117}, {100, 100, 150, 117}},
        {"sixteen pixels on at the right", &one, {624, 100, 700, 117}, {624, 100, 700, 117}},
        {"fifteen at the right", &one, {625, 100, 700, 117}, {624, 100, 699, 117}},
        {"off the left", &one, {-300, 100, -250, 117}, {-34, 100, 16, 117}},
        {"off the bottom-right corner", &one, {900, 700, 950, 717}, {624, 464, 674, 481}},
        {"above the top", &one, {10, -40, 60, -23}, {10, -1, 60, 16}},
        {"narrower than sixteen: all of it", &one, {636, 10, 646, 27}, {630, 10, 640, 27}},
        {"on the second monitor", &two, {1500, 900, 1600, 917}, {1500, 900, 1600, 917}},
        {"below the first, beside the second", &two, {700, 600, 800, 617}, {700, 600, 800, 617}},
        {"below the first, nearer to it", &two, {100, 700, 200, 717}, {100, 464, 200, 481}},
        {"beyond the second", &two, {2000, 10, 2100, 27}, {1904, 10, 2004, 27}},
        {"on a monitor left of the first", &leftOfFirst, {-500, 0, -400, 17}, {-500, 0, -400, 17}},
        {"the second gone", &one, {1500, 900, 1600, 917}, {624, 464, 724, 481}},
        {"a smaller screen", &smaller, {600, 400, 700, 417}, {304, 184, 404, 201}},
    };
    for (const auto& c : cases) {
        RECT rc = c.memo;
        // The return value tells whether the rectangle was changed, so the expectation is derived
        // from comparing the memo with its expected place.
        BOOL moved = PullOntoMonitors(&rc, c.monitors->data(), INT(c.monitors->size()));
        EXPECT_EQ(moved, EqualRect(&c.memo, &c.shown) ? FALSE : TRUE) << c.what;
        EXPECT_TRUE(EqualRect(&rc, &c.shown))
            << c.what << ": " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    }
    // With a count of zero the list pointer may be null; the call returns FALSE and leaves the
    // rectangle as it was.
    RECT rc = {-5000, -5000, -4950, -4983};
    EXPECT_FALSE(PullOntoMonitors(&rc, nullptr, 0)) << "no monitor: nothing to pull onto";
    EXPECT_EQ(rc.left, -5000);
}

// In free placement a memo is shown and hit where it stands on the screen; the stored place is
// left as it is.
// The monitors are the session's, as far as its 640 x 480 desktop window shows them.
TEST_F(Layout, AMemoStoredOffTheScreenIsShownPulledIn) {
    struct Case {
        const char* layout;
        std::vector<w16::MonitorPlace> monitors;
        RECT pulled;
    } cases[] = {
        {"the screen", {}, {624, 464, 654, 481}},
        {"a smaller primary", {{0, 0, 500, 400, true}}, {484, 384, 514, 401}},
        {"one more left of it, beyond the desktop",
         {{0, 0, 500, 400, true}, {-800, 0, 0, 900, false}},
         {484, 384, 514, 401}},
    };
    for (const Case& c : cases) {
        // The case's monitor list is assigned after small_desktop has run, so it is the one that
        // stands.
        w16::test::TestSession session([&](w16::SessionOptions& o) {
            w16::test::small_desktop(o);
            o.monitors = c.monitors;
        });
        // The place lies beyond both edges, so both axes are pulled: 640 - 16 = 624 and 480 - 16 =
        // 464, or 484 and 384 on the 500 x 400 primary.
        SetMemo(0, "far", {}, {900, 700, 930, 717});
        RECT shown{};
        GetShownFreeRect(0, &shown);
        EXPECT_TRUE(EqualRect(&shown, &c.pulled))
            << c.layout << ": " << shown.left << "," << shown.top;
        EXPECT_EQ(MemoTable.FreeRect[0].left, 900);
    }
}

// SnapDelta returns the offset to add, not the snapped value. A remainder up to 5 goes down and a
// larger one up: 25 gives 20, 26 gives 30. Negative values go towards zero whatever the remainder,
// so -17 becomes -10.
TEST(Snap, RoundsToTheGridOfTen) {
    struct Case {
        INT v;
        INT snapped;
    } cases[] = {{23, 20}, {25, 20},   {26, 30},   {30, 30},   {107, 110}, {0, 0}, {1, 0},
                 {9, 10},  {-13, -10}, {-17, -10}, {-20, -20}, {-1, 0},    {-9, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.v + SnapDelta(c.v), c.snapped) << c.v;
}

TEST_F(Layout, ListTargetIsTheFirstOtherMemoWhoseLineCoversTheHeight) {
    // Lines of 17 rows, 16 apart (LineSpace 0): rows 52 and 68 are shared by two lines.
    SetMemo(0, "a", {20, 36, 40, 53});
    SetMemo(1, "b", {20, 52, 40, 69});
    SetMemo(2, "c", {20, 68, 40, 85});
    SetMemo(3, "", {20, 84, 40, 101});  // an empty slot with an old line is no target
    // The dragged memo's own line is passed over, so drag 0 at 36 finds nothing. A line's bottom
    // value still counts as covered: 85 hits slot 2 and 86 does not. Where two lines cover the
    // height the lower slot wins, as with drag 2 at 53.
    struct Case {
        INT drag;
        INT y;
        INT target;
    } cases[] = {{0, 36, -1}, {0, 52, 1},  {1, 52, 0}, {2, 68, 1},  {0, 85, 2},
                 {0, 86, -1}, {0, 30, -1}, {2, 53, 0}, {0, 90, -1}, {1, 69, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(FindListTarget(c.drag, c.y), c.target) << "drag " << c.drag << " y " << c.y;
    }
}

TEST_F(Layout, MoveMemoSlotShiftsTheSlotsBetween) {
    const RECT lines[3] = {{20, 36, 60, 53}, {20, 56, 60, 73}, {20, 76, 60, 93}};
    // Run again before the second series, since each move changes the store. Only A carries a date
    // mark, which lets the tests follow it.
    auto setup = [&] {
        SetMemo(0, "A", lines[0], {1, 1, 2, 2});
        SetMemo(1, "B", lines[1], {3, 3, 4, 4});
        SetMemo(2, "C", lines[2], {5, 5, 6, 6});
        MemoTable.DateMark[0] = 1;
        MemoTable.DateMark[1] = 0;
        MemoTable.DateMark[2] = 0;
    };
    auto texts = [] {
        return std::string(MemoTable.Text[0]) + MemoTable.Text[1] + MemoTable.Text[2];
    };

    setup();
    // Text, free place and mark travel with the memo, while ListRect stays with the slot number,
    // because it describes a line on the screen.
    MoveMemoSlot(0, 1);
    EXPECT_EQ(texts(), "BAC");
    MoveMemoSlot(1, 2);
    EXPECT_EQ(texts(), "BCA");
    EXPECT_EQ(MemoTable.FreeRect[2].left, 1);  // A's free place and mark went with it
    EXPECT_EQ(MemoTable.DateMark[2], 1);
    EXPECT_EQ(MemoTable.DateMark[0], 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(MemoTable.ListRect[i].top, lines[i].top);

    setup();
    // Moving towards the front shifts the others back by one: C takes slot 0, and A lands in slot
    // 1 with its mark.
    MoveMemoSlot(2, 0);
    EXPECT_EQ(texts(), "CAB");
    EXPECT_EQ(MemoTable.FreeRect[0].left, 5);
    EXPECT_EQ(MemoTable.FreeRect[1].left, 1);
    EXPECT_EQ(MemoTable.DateMark[1], 1);
}

TEST_F(Layout, AnEmptySlotMovedIntoALineKeepsNoRectangleThere) {
    // A in slot 0, slot 1 emptied by a delete, B in slot 2. Dragging A onto B's line moves the
    // empty slot to slot 0, whose line is the one B is drawn on next.
    SetMemo(0, "A", {20, 36, 60, 53});
    SetMemo(2, "B", {20, 56, 60, 73});
    // B moves up to slot 1 and the empty slot to 0. If it took over the line at 36 to 53, two
    // slots would claim the place where B is drawn next.
    MoveMemoSlot(0, 2);
    EXPECT_EQ(MemoTable.Text[0][0], 0);
    EXPECT_STREQ(MemoTable.Text[1], "B");
    EXPECT_STREQ(MemoTable.Text[2], "A");
    const RECT& rc = MemoTable.ListRect[0];
    // The OR of the four sides is zero only if each of them is zero.
    EXPECT_EQ(rc.left | rc.top | rc.right | rc.bottom, 0);
}

}  // namespace
