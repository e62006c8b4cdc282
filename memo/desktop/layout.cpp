// The layout arithmetic of the memos: where the list of a corner starts, how a free place is
// kept on the monitors, the 10-pixel grid of a Shift drag, and the moves of a list drag. Nothing
// here calls the window system.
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

BOOL GetListPlace(BYTE nPos, INT nSlot, POINT* lppt) {
    LISTLAYOUT lay;
    if (!GetListLayout(nPos, &lay)) return FALSE;
    INT y = lay.y;
    for (INT n = 0, i = lay.first; n < MEMO_MAX && i != nSlot; n++, i = (INT)(i + lay.step)) {
        if (MemoTable.Text[i][0] != 0) y = (INT)(y + lay.dy);
    }
    lppt->x = lay.x;
    lppt->y = y;
    return TRUE;
}

// What one axis needs to move so that `need` pixels of [lo, hi) stand in [mlo, mhi).
static LONG PullAxis(LONG lo, LONG hi, LONG mlo, LONG mhi, LONG need) {
    if (hi < mlo + need) return mlo + need - hi;
    if (lo > mhi - need) return mhi - need - lo;
    return 0;
}

BOOL PullOntoMonitors(LPRECT lprc, const RECT* lpMonitors, INT nMonitors) {
    const LONG w = (LONG)lprc->right - lprc->left;
    const LONG h = (LONG)lprc->bottom - lprc->top;
    const LONG needX = w < MEMO_SHOWN_MIN ? (w > 0 ? w : 0) : MEMO_SHOWN_MIN;
    const LONG needY = h < MEMO_SHOWN_MIN ? (h > 0 ? h : 0) : MEMO_SHOWN_MIN;
    LONG bestX = 0, bestY = 0, bestDistance = -1;
    for (INT m = 0; m < nMonitors; m++) {
        const RECT& mon = lpMonitors[m];
        if (mon.right - mon.left < needX || mon.bottom - mon.top < needY) continue;
        LONG dx = PullAxis(lprc->left, lprc->right, mon.left, mon.right, needX);
        LONG dy = PullAxis(lprc->top, lprc->bottom, mon.top, mon.bottom, needY);
        LONG distance = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
        if (bestDistance < 0 || distance < bestDistance) {
            bestX = dx, bestY = dy, bestDistance = distance;
        }
        if (distance == 0) break;
    }
    if (bestDistance <= 0) return FALSE;
    // The moved rectangle lands on a monitor, so its edges fit in 16 bits again.
    lprc->left = (INT)(lprc->left + bestX);
    lprc->right = (INT)(lprc->right + bestX);
    lprc->top = (INT)(lprc->top + bestY);
    lprc->bottom = (INT)(lprc->bottom + bestY);
    return TRUE;
}

namespace {
struct MONITORLIST {
    LPRECT lpMonitors;
    INT nMax;
    INT nCount;
};
}  // namespace

static BOOL CALLBACK AddMemoMonitor(HMONITOR, HDC, LPRECT lprc, LPARAM lParam) {
    MONITORLIST* lpList = (MONITORLIST*)lParam;
    if (lpList->nCount >= lpList->nMax) return FALSE;
    lpList->lpMonitors[lpList->nCount++] = *lprc;
    return TRUE;
}

INT GetMemoMonitors(LPRECT lpMonitors, INT nMax) {
    if (nMax < 1) return 0;
    RECT rcDesktop;
    GetWindowRect(GetDesktopWindow(), &rcDesktop);
    MONITORLIST list = {lpMonitors, nMax, 0};
    EnumDisplayMonitors(NULL, &rcDesktop, AddMemoMonitor, (LPARAM)&list);
    return list.nCount;
}

void GetShownFreeRect(INT nSlot, LPRECT lprc) {
    RECT rcMonitors[MEMO_MONITOR_MAX];
    INT n = GetMemoMonitors(rcMonitors, MEMO_MONITOR_MAX);
    *lprc = MemoTable.FreeRect[nSlot];
    PullOntoMonitors(lprc, rcMonitors, n);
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
