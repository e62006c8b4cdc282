// MEMOMAINCLASSPROC, the procedure the desktop window runs while VORNALIS is up.
//
// It draws the memos and the strip whenever the desktop paints or erases itself, handles the
// mouse over memos behind one gate, and answers the six control messages that any program may
// send to the desktop window. Everything else goes to the desktop's own procedure unchanged.
#include <cstring>

#include "vornalis_int.h"

BYTE CursorState;

// The mouse on memos counts only while no memo dialog is open, memos are shown, and "Display
// only on icon" does not hide them.
static BOOL GateOpen(void) {
    if (ActiveMemoDialog) return FALSE;
    if (DisplaySettings.DspMode == DSP_OFF) return FALSE;
    if (DisplaySettings.DspTime == 1 && !StripHover) return FALSE;
    return TRUE;
}

static BOOL IsTransparentBk(COLORREF cr) {
    return LOWORD(cr) == 0 && HIWORD(cr) == 0x8000;
}

void GetMemoHitRect(INT nSlot, LPRECT lprc) {
    if (DisplaySettings.SrtMode == SRT_ON) {
        *lprc = MemoTable.ListRect[nSlot];
    } else {
        GetShownFreeRect(nSlot, lprc);
    }
}

static POINT PointOf(LPARAM lParam) {
    POINT pt;
    pt.x = (INT)LOWORD(lParam);
    pt.y = (INT)HIWORD(lParam);
    return pt;
}

BOOL UpdateMemoCursor(LPARAM lParam) {
    if (DragState == 0) {
        POINT pt = PointOf(lParam);
        const BYTE srt = DisplaySettings.SrtMode;
        for (INT i = 0; i < MEMO_MAX; i++) {
            if (MemoTable.Text[i][0] == 0) continue;
            if (srt != SRT_ON && srt != SRT_OFF) continue;
            RECT rc;
            GetMemoHitRect(i, &rc);
            if (PtInRect(&rc, pt)) {
                SetCursor(hHand1Cursor);
                CursorState = CURSOR_HAND1;
                return TRUE;
            }
        }
        // The desktop's own cursor comes back with the next WM_SETCURSOR.
        CursorState = CURSOR_DESKTOP;
    } else {
        SetCursor(hHand2Cursor);
        CursorState = CURSOR_HAND2;
    }
    return TRUE;
}

static LRESULT DoubleClick(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    POINT pt = PointOf(lParam);
    for (INT i = 0; i < MEMO_MAX; i++) {
        RECT rc;
        GetMemoHitRect(i, &rc);
        if (PtInRect(&rc, pt)) {
            SendMessage(ButtonTable[BTN_CMP].hWnd, MEMO_OPENUPDATE, (WPARAM)i, 0);
            return 1;
        }
    }
    return CallWindowProc(PrevDesktopProc, hWnd, msg, wParam, lParam);
}

// MEMO_SETFONT takes a LOGFONT from any program. One that cannot be read whole changes nothing,
// and a face name that lacks its terminating zero is taken as its first 31 bytes.
static void SetMemoFont(LPARAM lParam) {
    if (lParam == 0) {
        if (DisplaySettings.MemoFont) DeleteObject(DisplaySettings.MemoFont);
        DisplaySettings.MemoFont = NULL;
    } else if (!IsBadReadPtr((const void*)lParam, sizeof(LOGFONT))) {
        LOGFONT lf;
        std::memcpy(&lf, (const void*)lParam, sizeof lf);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
        if (lf.lfFaceName[0] != 0) {
            if (DisplaySettings.MemoFont) DeleteObject(DisplaySettings.MemoFont);
            DisplaySettings.MemoFont = CreateFontIndirect(&lf);
            DisplaySettings.MemoLogFont = lf;
        }
    }
    MeasureFontHeight();
}

static LRESULT ControlMessage(UINT msg, LPARAM lParam) {
    switch (msg) {
        case MEMO_SETTEXTCOLOR:
            DisplaySettings.TextColor = (COLORREF)lParam;
            RepaintDesktop(NULL, FALSE);
            break;
        case MEMO_SETBKCOLOR:
            // Only the change to no background box needs the wallpaper back behind the text.
            DisplaySettings.BkColor = (COLORREF)lParam;
            RepaintDesktop(NULL, IsTransparentBk(DisplaySettings.BkColor));
            break;
        case MEMO_SETLINESPACE:
            DisplaySettings.LineSpace = LOBYTE(LOWORD(lParam));
            RepaintDesktop(NULL, TRUE);
            break;
        case MEMO_SAVE:
            SaveProfile();
            break;
        case MEMO_RELOAD:
            // An open memo dialog belongs to a slot of the table about to be replaced: it goes
            // as its Cancel would, before its OK could write over another memo.
            CloseMemoDialog();
            LoadProfile();
            RepaintDesktop(NULL, TRUE);
            break;
        case MEMO_SETFONT:
            SetMemoFont(lParam);
            RepaintDesktop(NULL, TRUE);
            break;
    }
    return 1;
}

static LRESULT Paint(HWND hWnd, WPARAM wParam, LPARAM lParam) {
    PAINTSTRUCT ps;
    if (!GetUpdateRect(hWnd, NULL, FALSE)) return 0;
    HDC hDC = BeginPaint(hWnd, &ps);  // erases first, through WM_ERASEBKGND, when asked to
    if (DisplaySettings.DspMode != DSP_OFF) PaintMemos(hDC);
    PaintButtons(hDC);
    EndPaint(hWnd, &ps);
    // The update area is empty now, so the desktop's own procedure paints nothing more.
    return CallWindowProc(PrevDesktopProc, hWnd, WM_PAINT, wParam, lParam);
}

static LRESULT EraseBackground(HWND hWnd, WPARAM wParam, LPARAM lParam) {
    // The wallpaper first, then memos and strip on top of it.
    LRESULT lResult = CallWindowProc(PrevDesktopProc, hWnd, WM_ERASEBKGND, wParam, lParam);
    HDC hDC = HDC(wParam);
    if (DisplaySettings.DspMode != DSP_OFF) PaintMemos(hDC);
    PaintButtons(hDC);
    return lResult;
}

LRESULT CALLBACK MEMOMAINCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT:
            return Paint(hWnd, wParam, lParam);
        case WM_ERASEBKGND:
            return EraseBackground(hWnd, wParam, lParam);
        case WM_SETCURSOR:
            if (CursorState != CURSOR_DESKTOP) return 1;
            break;
        case WM_LBUTTONDBLCLK:
            if (GateOpen()) return DoubleClick(hWnd, msg, wParam, lParam);
            break;
        case WM_LBUTTONDOWN:
            if (GateOpen()) return DragButtonDown(hWnd, msg, wParam, lParam);
            break;
        case WM_MOUSEMOVE:
            if (GateOpen()) return DragMouseMove(hWnd, msg, wParam, lParam);
            break;
        case WM_LBUTTONUP:
            if (GateOpen() && DragState != 0) return DragButtonUp(hWnd, msg, wParam, lParam);
            break;
        case MEMO_SETTEXTCOLOR:
        case MEMO_SETBKCOLOR:
        case MEMO_SETLINESPACE:
        case MEMO_SAVE:
        case MEMO_RELOAD:
        case MEMO_SETFONT:
            return ControlMessage(msg, lParam);
    }
    return CallWindowProc(PrevDesktopProc, hWnd, msg, wParam, lParam);
}
