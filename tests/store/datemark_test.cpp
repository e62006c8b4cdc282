// Date marks decided from a memo's text and TodayDate.
#include "store_fixture.h"

#include <cstring>

namespace store_test {
namespace {

struct MarkCase {
    const char* text;
    bool marked;
    const char* why;
};

// Slot 7 serves for every case. TodayDate is a global that stays set afterwards, and its fields
// are in the order day, month, year.
void ExpectMarks(TODAYDATE today, std::initializer_list<MarkCase> cases) {
    TodayDate = today;
    for (const MarkCase& c : cases) {
        // Starting from the opposite value, 0 where 1 is expected and 1 where 0 is, forces
        // UpdateDateMark to write in both directions.
        MemoTable.DateMark[7] = 1 - (BYTE)c.marked;  // the old mark must not survive
        UpdateDateMark(7, c.text);
        EXPECT_EQ(MemoTable.DateMark[7], c.marked ? 1 : 0)
            << "\"" << (c.text ? c.text : "(null)") << "\": " << c.why;
    }
}

// A slash at position 2 is required, and a second one at position 5 selects the year/month/day
// form. That is why "12/25/95" gets no mark although it begins with today's month and day.
TEST(DateMark, OnChristmas1995) {
    ExpectMarks({25, 12, 1995},
                {
                    {"12/25 party", true, "month/day"},
                    {"95/12/25 party", true, "year/month/day"},
                    {"12/25", true, "five bytes, nothing after"},
                    {"12/24 party", false, "another day"},
                    {"1995/12/25", false, "position 2 holds 9"},
                    {"12-25", false, "no slash"},
                    {" 12/25", false, "after a leading blank"},
                    {"12/5", false, "the day reads as 50"},
                    {"12/25/95", false, "the long form: year 1912, month 25, day 95"},
                    {"94/12/25", false, "another year"},
                    {"0:/05", false, "reads as 10/05"},
                    {"\x82\x50\x82\x51/\x82\x51\x82\x54", false, "full-width digits"},
                    {"", false, "empty"},
                    {nullptr, false, "no text"},
                });
}

// The colon follows 9 in the character set, so subtracting '0' gives 10 and "0:" reads as 0 * 10 +
// 10 = 10, the month of October.
TEST(DateMark, ColonCountsTen) {
    ExpectMarks({5, 10, 1995}, {{"0:/05", true, "10/05"}});
}

TEST(DateMark, LongFormYearsFrom2000) {
    // A two-digit year below 80 is of this century: the clock gives no year before 1980.
    ExpectMarks({21, 12, 2026}, {
                                    {"26/12/21 meeting", true, "2026"},
                                    {"12/21", true, "month/day in every year"},
                                    {"26/12/22", false, "another day"},
                                    {"96/12/21", false, "1996"},
                                });
    // ":0" reads as 10 * 10 + 0 = 100, which counted from 1900 is also 2000.
    ExpectMarks({25, 12, 2000}, {
                                    {"00/12/25", true, "2000 from digits"},
                                    {":0/12/25", true, "still 2000 from a colon"},
                                });
    ExpectMarks({31, 12, 1999}, {{"99/12/31", true, "years from 1980 on are unchanged"}});
    ExpectMarks({1, 1, 1980}, {{"80/01/01", true, "the first year of the clock"}});
    ExpectMarks({1, 1, 2079}, {{"79/01/01", true, "79 is 2079"}});
}

TEST(DateMark, TwentyNinthOfFebruary) {
    ExpectMarks({29, 2, 2024}, {
                                   {"02/29 leap", true, "month/day"},
                                   {"24/02/29", true, "year/month/day"},
                                   {"28/02/29", false, "another leap year"},
                                   {"03/01", false, "the day after"},
                               });
    // A date that does not exist this year must not roll over to 1 March.
    ExpectMarks({1, 3, 2025}, {{"02/29", false, "no such day this year"}});
}

TEST(DateMark, AllMarksFollowTheirTexts) {
    // The reset clears marks and texts that earlier tests left in the shared table.
    ResetMemoStore();
    std::strcpy(MemoTable.Text[0], "12/25 a");
    std::strcpy(MemoTable.Text[3], "95/12/25");
    std::strcpy(MemoTable.Text[4], "12/24");
    // This text names another day, so its old mark has to go.
    MemoTable.DateMark[4] = 1;
    MemoTable.DateMark[9] = 1;  // an empty slot's stale mark
    TodayDate = {25, 12, 1995};
    UpdateAllDateMarks();
    for (INT s = 0; s < MEMO_MAX; s++)
        EXPECT_EQ(MemoTable.DateMark[s], s == 0 || s == 3 ? 1 : 0) << s;
    // The text matches today, so a call that accepted either slot would write a mark just outside
    // the valid range, 0 to MEMO_MAX - 1.
    UpdateDateMark(-1, "12/25");  // outside the table: nothing happens
    UpdateDateMark(MEMO_MAX, "12/25");
}

}  // namespace
}  // namespace store_test
