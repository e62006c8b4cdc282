// The layout arithmetic of the memos: where the list of a corner starts, the 10-pixel grid of a
// Shift drag, and the moves of a list drag. Nothing here calls the window system.
#include <cstring>

#include "vornalis_int.h"

BOOL GetListLayout(BYTE nPos, LISTLAYOUT* lpLayout) {
    const DISPLAYSETTINGS& ds = DisplaySettings;
    // The list starts 4 pixels beyond the strip's height. At the top corners it grows down; at
    // the bottom corners it grows up from just above the strip, visiting the slots from the
    // last, so that the memos still read from top to bottom in slot order.
    INT nStep = (INT)(ds.LineSpace + ds.FontHeight);
    INT nTop = (INT)(ds.ButtonHight + 4);
    INT nBottom = (INT)(ds.ScreenHeight - ds.FontHeight - ds.ButtonHight - 4);

    switch (nPos) {
        case POS_TOPLEFT:
            *lpLayout = {MARK_COLUMN, nTop, nStep, 0, 1};
            return TRUE;
        case POS_BOTTOMLEFT:
            *lpLayout = {MARK_COLUMN, nBottom, (INT)-nStep, MEMO_MAX - 1, -1};
            return TRUE;
        case POS_TOPRIGHT:
            // The right-hand list starts in the middle of the screen, not at its right edge.
            *lpLayout = {(INT)(ds.ScreenWidth / 2), nTop, nStep, 0, 1};
            return TRUE;
        case POS_BOTTOMRIGHT:
            *lpLayout = {(INT)(ds.ScreenWidth / 2), nBottom, (INT)-nStep, MEMO_MAX - 1, -1};
            return TRUE;
    }
    return FALSE;
}

INT SnapDelta(INT v) {
    INT r = (INT)(v % 10);  // truncated toward zero: r has the sign of v
    if (r == 0) return 0;
    if (r <= 5) return (INT)-r;
    return (INT)(10 - r);
}

INT FindListTarget(INT nDragSlot, INT y) {
    for (INT t = 0; t < MEMO_MAX; t++) {
        if (t == nDragSlot || MemoTable.Text[t][0] == 0) continue;
        const RECT& rc = MemoTable.ListRect[t];
        if (rc.top <= y && y <= rc.bottom) return t;
    }
    return -1;
}

static void CopySlot(INT nTo, INT nFrom) {
    std::memcpy(MemoTable.Text[nTo], MemoTable.Text[nFrom], MEMO_TEXT_LEN);
    MemoTable.FreeRect[nTo] = MemoTable.FreeRect[nFrom];
    MemoTable.DateMark[nTo] = MemoTable.DateMark[nFrom];
}

void MoveMemoSlot(INT s, INT t) {
    char szText[MEMO_TEXT_LEN];
    std::memcpy(szText, MemoTable.Text[s], MEMO_TEXT_LEN);
    RECT rcFree = MemoTable.FreeRect[s];
    BYTE bMark = MemoTable.DateMark[s];

    if (s < t) {
        for (INT j = s; j < t; j++) CopySlot(j, (INT)(j + 1));
    } else {
        for (INT j = s; j > t; j--) CopySlot(j, (INT)(j - 1));
    }
    std::memcpy(MemoTable.Text[t], szText, MEMO_TEXT_LEN);
    MemoTable.FreeRect[t] = rcFree;
    MemoTable.DateMark[t] = bMark;

    // An empty slot inside the range now stands where a memo's line was; the next list paint
    // gives it no line, so its old one must not catch clicks meant for the memo drawn there.
    INT lo = s < t ? s : t;
    INT hi = s < t ? t : s;
    for (INT j = lo; j <= hi; j++) {
        if (MemoTable.Text[j][0] == 0) MemoTable.ListRect[j] = RECT{0, 0, 0, 0};
    }
}
