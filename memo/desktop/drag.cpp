// Dragging memos with the left button on the desktop.
//
// In free placement the memo follows the pointer, on a 10-pixel grid while Shift is held. In
// the list the memo moves through the slots: reaching another memo's line, it takes that slot
// and the memos between shift one slot toward its old place. The desktop holds the capture for
// the whole drag, so every move and the release come here wherever the pointer is.
#include "vornalis_int.h"

BYTE DragState;
INT DragSlot;
POINT DragPoint;
BOOL DragReordered;

static POINT PointOf(LPARAM lParam) {
    POINT pt;
    pt.x = (INT)LOWORD(lParam);
    pt.y = (INT)HIWORD(lParam);
    return pt;
}

// A slot's free rectangle widened to the left over its date mark.
static RECT WithMarkColumn(const RECT& rc) {
    RECT r = rc;
    r.left = (INT)(r.left - MARK_COLUMN);
    return r;
}

// A free drag starts from where the memo is shown, which is its stored place unless that lies
// off the monitors; the stored place changes only once the drag has moved the memo.
static RECT DragFrom;
static BOOL DragMoved;

// One step of a free drag to pt. The last step (the release) keeps the memo on the monitors:
// a memo let go with less than MEMO_SHOWN_MIN pixels of it on them is pulled in that far.
static void FreeStep(POINT pt, BOOL fLast) {
    INT s = DragSlot;
    RECT rc = DragMoved ? MemoTable.FreeRect[s] : DragFrom;
    INT dx = (INT)(pt.x - DragPoint.x);
    INT dy = (INT)(pt.y - DragPoint.y);

    RECT rcOld;
    GetShownFreeRect(s, &rcOld);
    rcOld = WithMarkColumn(rcOld);
    InvalidateRect(hDesktop, &rcOld, TRUE);

    RECT rcStart = rc;
    rc.left = (INT)(rc.left + dx);
    rc.right = (INT)(rc.right + dx);
    rc.top = (INT)(rc.top + dy);
    rc.bottom = (INT)(rc.bottom + dy);

    if (GetKeyState(VK_SHIFT) & 0x8000) {
        // The pointer is corrected by the same amounts, so it keeps its distance to the corner.
        INT ddx = SnapDelta(rc.left);
        rc.left = (INT)(rc.left + ddx);
        rc.right = (INT)(rc.right + ddx);
        pt.x = (INT)(pt.x + ddx);
        INT ddy = SnapDelta(rc.top);
        rc.top = (INT)(rc.top + ddy);
        rc.bottom = (INT)(rc.bottom + ddy);
        pt.y = (INT)(pt.y + ddy);
    }
    if (fLast) {
        RECT rcMonitors[MEMO_MONITOR_MAX];
        INT n = GetMemoMonitors(rcMonitors, MEMO_MONITOR_MAX);
        PullOntoMonitors(&rc, rcMonitors, n);
    } else {
        DragPoint = pt;
    }
    if (DragMoved || !EqualRect(&rc, &rcStart)) {
        MemoTable.FreeRect[s] = rc;
        DragMoved = TRUE;
    }

    RECT rcNew;
    GetShownFreeRect(s, &rcNew);
    rcNew = WithMarkColumn(rcNew);
    InvalidateRect(hDesktop, &rcNew, FALSE);
    UpdateWindow(hDesktop);
}

static void ListStep(POINT pt) {
    INT s = DragSlot;
    INT t = FindListTarget(s, pt.y);
    if (t < 0) return;

    // The old lines of every slot involved; the same texts only move between the same lines,
    // so this covers the new picture too.
    RECT rcDamage;
    SetRectEmpty(&rcDamage);
    INT lo = s < t ? s : t;
    INT hi = s < t ? t : s;
    for (INT j = lo; j <= hi; j++) {
        RECT rcUnion;
        UnionRect(&rcUnion, &rcDamage, &MemoTable.ListRect[j]);
        rcDamage = rcUnion;
    }
    rcDamage.left = (INT)(rcDamage.left - MARK_COLUMN);

    MoveMemoSlot(s, t);
    DragReordered = TRUE;

    InvalidateRect(hDesktop, &rcDamage, TRUE);
    DragSlot = t;
    UpdateWindow(hDesktop);
}

LRESULT DragButtonDown(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    POINT pt = PointOf(lParam);
    for (INT i = 0; i < MEMO_MAX; i++) {
        RECT rc;
        GetMemoHitRect(i, &rc);
        if (PtInRect(&rc, pt)) {
            DragState = 1;
            DragReordered = FALSE;
            DragFrom = rc;
            DragMoved = FALSE;
            UpdateMemoCursor(lParam);
            SetCapture(hDesktop);
            DragSlot = i;
            DragPoint = pt;
            return 1;
        }
    }
    DragSlot = 0;
    return CallWindowProc(PrevDesktopProc, hWnd, msg, wParam, lParam);
}

LRESULT DragMouseMove(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UpdateMemoCursor(lParam);
    if (DragState == 0) return CallWindowProc(PrevDesktopProc, hWnd, msg, wParam, lParam);
    if (DisplaySettings.SrtMode == SRT_ON) {
        ListStep(PointOf(lParam));
    } else {
        FreeStep(PointOf(lParam), FALSE);
    }
    return 1;
}

LRESULT DragButtonUp(HWND, UINT, WPARAM, LPARAM lParam) {
    DragState = 0;
    UpdateMemoCursor(lParam);
    ReleaseCapture();
    if (DisplaySettings.SrtMode == SRT_ON) {
        // The list order is the slot order: once memos changed slots, MEMO.INI follows at once,
        // so that its key numbers keep naming the slots the memo dialogs write.
        if (DragReordered) RewriteMemoKeys();
        DragReordered = FALSE;
    } else {
        FreeStep(PointOf(lParam), TRUE);
    }
    return 1;
}
