// The day-change timer and WM_TIMECHANGE on the session's virtual date: the marks move on when
// the date changes, with one erasing invalidation of the desktop, and a tick on the same date
// changes and repaints nothing.
#include "store_fixture.h"

#include <cstring>

namespace store_test {
namespace {

class DayChange : public StoreTest {
  protected:
    w16::SessionOptions Options() override {
        w16::SessionOptions o = StoreTest::Options();
        o.date = "1995-12-24";
        return o;
    }

    void SetUp() override {
        StoreTest::SetUp();
        std::strcpy(MemoTable.Text[0], "12/25 party");
        std::strcpy(MemoTable.Text[1], "95/12/24 yesterday's");
        std::strcpy(MemoTable.Text[2], "no date");
        ReadTodayDate();
        UpdateAllDateMarks();
        ValidateRect(GetDesktopWindow(), NULL);
    }

    // Whether the desktop waits for a repaint, and clears that for the next step.
    bool DesktopInvalidated(bool* whole = nullptr) {
        RECT rc = {};
        bool pending = GetUpdateRect(GetDesktopWindow(), &rc, FALSE) != 0;
        if (whole)
            *whole = rc.left == 0 && rc.top == 0 && rc.right == session_->options().screen_width &&
                     rc.bottom == session_->options().screen_height;
        ValidateRect(GetDesktopWindow(), NULL);
        return pending;
    }

    void Tick() { MEMOTIMERCHECK(NULL, WM_TIMER, MEMO_TIMER_ID, 0); }
};

TEST_F(DayChange, StartsFromTheSessionDate) {
    EXPECT_EQ(TodayDate.Day, 24);
    EXPECT_EQ(TodayDate.Month, 12);
    EXPECT_EQ(TodayDate.Year, 1995);
    EXPECT_EQ(MemoTable.DateMark[0], 0);
    EXPECT_EQ(MemoTable.DateMark[1], 1);
}

TEST_F(DayChange, MidnightMovesTheMarksWithOneRepaint) {
    // A tick in the evening: same date, nothing changes, nothing to repaint.
    ASSERT_TRUE(session_->advance(20 * 3600 * 1000));
    Tick();
    EXPECT_EQ(MemoTable.DateMark[1], 1);
    EXPECT_FALSE(DesktopInvalidated());

    ASSERT_TRUE(session_->advance(4 * 3600 * 1000 + 60 * 1000));  // 00:01 on the 25th
    Tick();
    EXPECT_EQ(TodayDate.Day, 25);
    EXPECT_EQ(MemoTable.DateMark[0], 1);
    EXPECT_EQ(MemoTable.DateMark[1], 0);
    EXPECT_EQ(MemoTable.DateMark[2], 0);
    bool whole = false;
    EXPECT_TRUE(DesktopInvalidated(&whole));
    EXPECT_TRUE(whole);

    Tick();  // the next minute
    EXPECT_FALSE(DesktopInvalidated());
    EXPECT_EQ(MemoTable.DateMark[0], 1);
}

TEST_F(DayChange, TimeChangeTakesTheDateAndRepaintsEvenWhenItStays) {
    EXPECT_EQ(MemoTimeChange(), 0);
    EXPECT_TRUE(DesktopInvalidated());
    EXPECT_EQ(TodayDate.Day, 24);

    ASSERT_TRUE(session_->set_date(2024, 2, 29));
    std::strcpy(MemoTable.Text[2], "24/02/29 leap day");
    std::strcpy(MemoTable.Text[3], "02/29");
    EXPECT_EQ(MemoTimeChange(), 0);
    EXPECT_EQ(TodayDate.Year, 2024);
    EXPECT_EQ(TodayDate.Month, 2);
    EXPECT_EQ(TodayDate.Day, 29);
    EXPECT_EQ(MemoTable.DateMark[2], 1);
    EXPECT_EQ(MemoTable.DateMark[3], 1);
    EXPECT_TRUE(DesktopInvalidated());

    // From the leap day to 1 March at the next tick.
    ASSERT_TRUE(session_->set_date(2024, 3, 1));
    Tick();
    EXPECT_EQ(MemoTable.DateMark[2], 0);
    EXPECT_EQ(MemoTable.DateMark[3], 0);
    EXPECT_TRUE(DesktopInvalidated());
}

TEST_F(DayChange, LongFormMemosOfThisCenturyAreMarked) {
    ASSERT_TRUE(session_->set_date(2026, 12, 21));
    std::strcpy(MemoTable.Text[4], "26/12/21 year-end review");
    Tick();
    EXPECT_EQ(TodayDate.Year, 2026);
    EXPECT_EQ(MemoTable.DateMark[4], 1);
}

}  // namespace
}  // namespace store_test
