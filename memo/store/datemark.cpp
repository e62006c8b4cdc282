// Date marks: a memo whose text begins with today's date, MM/DD or YY/MM/DD, is marked, and a
// one-minute timer follows the date when it changes.
#include "store/store_internal.h"

namespace {

// The value of one position of a date: the byte as a signed char less the code of "0", and 0
// where that is negative. Blanks, "/", the terminating zero and every byte from 0x80 on (Shift-JIS
// lead bytes, half-width katakana) read as 0; ":" reads as 10, "A" as 17. Nothing limits it to 9.
INT DigitValue(char c) {
    INT n = (INT)(signed char)c - 48;
    return n < 0 ? 0 : n;
}

// The system clock gives no year before 1980, so a two-digit year below 80 is of the next
// century: "26/12/21" is 21 December 2026. Years 1980 to 1999 read as they always did.
WORD LongFormYear(INT nYY) {
    WORD nYear = (WORD)(1900 + nYY);
    if (nYear < 1980) nYear = (WORD)(nYear + 100);
    return nYear;
}

}  // namespace

void UpdateDateMark(INT nSlot, LPCSTR lpszText) {
    if (nSlot < 0 || nSlot >= MEMO_MAX) return;
    MemoTable.DateMark[nSlot] = 0;
    if (lpszText == NULL || lpszText[0] == 0) return;

    // Only the first eight positions are looked at; a position past the end of the text counts
    // as a zero byte, which is never "/" and has the value 0.
    char c[8] = {};
    for (INT i = 0; i < 8 && lpszText[i] != 0; i++) c[i] = lpszText[i];

    if (c[2] == '/' && c[5] == '/') {
        WORD nYear = LongFormYear(10 * DigitValue(c[0]) + DigitValue(c[1]));
        INT nMonth = 10 * DigitValue(c[3]) + DigitValue(c[4]);
        INT nDay = 10 * DigitValue(c[6]) + DigitValue(c[7]);
        if (nYear == TodayDate.Year && nMonth == TodayDate.Month && nDay == TodayDate.Day)
            MemoTable.DateMark[nSlot] = 1;
        return;
    }
    if (c[2] == '/') {
        INT nMonth = 10 * DigitValue(c[0]) + DigitValue(c[1]);
        INT nDay = 10 * DigitValue(c[3]) + DigitValue(c[4]);
        if (nMonth == TodayDate.Month && nDay == TodayDate.Day) MemoTable.DateMark[nSlot] = 1;
    }
}

void UpdateAllDateMarks(void) {
    for (INT s = 0; s < MEMO_MAX; s++) {
        MemoTable.DateMark[s] = 0;
        UpdateDateMark(s, MemoTable.Text[s]);
    }
}

void ReadTodayDate(void) {
    struct _dosdate_t date;
    _dos_getdate(&date);
    TodayDate.Day = date.day;
    TodayDate.Month = date.month;
    TodayDate.Year = date.year;
}

void InvalidateDesktopForDate(void) {
    InvalidateRect(GetDesktopWindow(), NULL, TRUE);
}

void CALLBACK MEMOTIMERCHECK(HWND, UINT, UINT, DWORD) {
    // An unchanged date costs one reading and three comparisons, and repaints nothing.
    struct _dosdate_t date;
    _dos_getdate(&date);
    if (date.year == TodayDate.Year && date.month == TodayDate.Month && date.day == TodayDate.Day)
        return;
    TodayDate.Day = date.day;
    TodayDate.Month = date.month;
    TodayDate.Year = date.year;
    UpdateAllDateMarks();
    InvalidateDesktopForDate();
}

LRESULT MemoTimeChange(void) {
    // The system time was set: take the date again whether it changed or not.
    ReadTodayDate();
    UpdateAllDateMarks();
    InvalidateDesktopForDate();
    return 0;
}
