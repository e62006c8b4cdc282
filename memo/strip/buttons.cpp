// The seven button windows: what they share, and the six buttons other than the main one.
//
// The buttons are transparent windows that never paint; the desktop hook draws their pictures
// (PaintButtons). They exist to take the mouse: each tracks its own press, keeps itself where
// the strip put it, runs the "Display only on icon" hover, and opens the right-click menu,
// whose commands go to the main button.
#include "vornalis_int.h"

void EnableButtons(INT nFirst, INT nLast, BOOL fEnable) {
    for (INT i = nFirst; i <= nLast; i++) EnableWindow(ButtonTable[i].hWnd, fEnable);
}

void MoveButtons(void) {
    for (INT i = 0; i < ButtonCount; i++) {
        MoveWindow(ButtonTable[i].hWnd, ButtonTable[i].x, ButtonTable[i].y,
                   DisplaySettings.ButtonWidth, DisplaySettings.ButtonHight, FALSE);
    }
}

static void RepaintButton(const MEMOBUTTON* lpButton) {
    RECT rc;
    GetButtonRect(lpButton, &rc);
    RepaintDesktop(&rc, FALSE);
}

// The memos that hovering showed vanish before a button's command runs.
static void EndHover(void) {
    if (DisplaySettings.DspTime == 1 && StripHover) {
        ReleaseCapture();
        StripHover = 0;
        RepaintDesktop(NULL, TRUE);
    }
}

static void MouseMove(MEMOBUTTON* lpButton, HWND hWnd, LPARAM lParam) {
    POINT pt;
    RECT rc;
    pt.x = (INT)LOWORD(lParam);
    pt.y = (INT)HIWORD(lParam);
    ClientToScreen(hWnd, &pt);
    GetWindowRect(hWnd, &rc);
    BOOL fInside = PtInRect(&rc, pt);

    switch (lpButton->Press) {
        case PRESS_INSIDE:
            if (!fInside) {
                lpButton->Press = PRESS_OUTSIDE;
                RepaintButton(lpButton);
            }
            break;
        case PRESS_OUTSIDE:
            if (fInside) {
                lpButton->Press = PRESS_INSIDE;
                RepaintButton(lpButton);
            }
            break;
        case PRESS_IDLE:
            if (DisplaySettings.DspTime != 1) break;
            if (fInside) {
                // Holding the capture is how the button learns that the pointer has left.
                SetCapture(hWnd);
                if (!StripHover) {
                    StripHover = 1;
                    RepaintDesktop(NULL, FALSE);
                }
            } else {
                ReleaseCapture();
                // On a neighbouring button the memos stay: it takes over with its own moves.
                if (FindButton(WindowFromPoint(pt))) break;
                StripHover = 0;
                RepaintDesktop(NULL, TRUE);
            }
            break;
    }
}

static void RightButtonDown(void) {
    POINT pt;
    EndHover();
    GetCursorPos(&pt);
    if (!MainPopupMenu) return;
    TrackPopupMenu(GetSubMenu(MainPopupMenu, 0), TPM_RIGHTBUTTON, pt.x, pt.y, 0,
                   ButtonTable[BTN_CMP].hWnd, NULL);
}

LRESULT CommonButtonProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                         void (*lpfnClick)(MEMOBUTTON*)) {
    MEMOBUTTON* lpButton = FindButton(hWnd);
    // A window that no record holds yet is being created; the placement at the end of
    // start-up puts it where it belongs.
    if (!lpButton) return DefWindowProc(hWnd, msg, wParam, lParam);

    switch (msg) {
        case WM_SETCURSOR:
            SetCursor(hArrowCursor);
            return 1;

        case WM_QUERYENDSESSION:
            return 1;

        case WM_WINDOWPOSCHANGING: {
            // Nobody but the strip moves or sizes a button.
            WINDOWPOS* lpwp = (WINDOWPOS*)lParam;
            lpwp->x = lpButton->x;
            lpwp->y = lpButton->y;
            lpwp->cx = DisplaySettings.ButtonWidth;
            lpwp->cy = DisplaySettings.ButtonHight;
            return 0;
        }

        case WM_MOUSEMOVE:
            MouseMove(lpButton, hWnd, lParam);
            return 0;

        case WM_LBUTTONDOWN:
            if (lpButton->Press != PRESS_IDLE) return 0;
            EndHover();
            lpButton->Press = PRESS_INSIDE;
            SetCapture(hWnd);
            RepaintButton(lpButton);
            return 0;

        case WM_LBUTTONUP:
            switch (lpButton->Press) {
                case PRESS_INSIDE:
                    // The last move decided: the place of the release is not tested again.
                    lpButton->Press = PRESS_IDLE;
                    ReleaseCapture();
                    lpfnClick(lpButton);  // may end the program: nothing is touched after it
                    break;
                case PRESS_OUTSIDE:
                    lpButton->Press = PRESS_IDLE;
                    ReleaseCapture();
                    RepaintButton(lpButton);
                    break;
            }
            return 0;

        case WM_RBUTTONDOWN:
            RightButtonDown();
            return 0;

        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProc(hWnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Add

static void AddClick(MEMOBUTTON* lpButton) {
    RepaintButton(lpButton);
    SendMessage(ButtonTable[BTN_CMP].hWnd, MEMO_OPENADD, 0, 0);
}

LRESULT CALLBACK MEMOADDBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return CommonButtonProc(hWnd, msg, wParam, lParam, AddClick);
}

// ---------------------------------------------------------------------------------------------
// Dsp: frames, no frames, hidden

void CycleDisplayMode(void) {
    switch (DisplaySettings.DspMode) {
        case DSP_ON:
            DisplaySettings.DspMode = DSP_ON2;
            RepaintDesktop(NULL, TRUE);  // the frames vanish
            break;
        case DSP_ON2:
            DisplaySettings.DspMode = DSP_OFF;
            RepaintDesktop(NULL, TRUE);  // the memos vanish
            break;
        default:
            // Memos and frames are drawn over the desktop as it is.
            DisplaySettings.DspMode = DSP_ON;
            RepaintDesktop(NULL, FALSE);
            break;
    }
}

static void DspClick(MEMOBUTTON*) {
    CycleDisplayMode();
}

LRESULT CALLBACK MEMODSPBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == MEMO_DSPCYCLE) {
        CycleDisplayMode();
        return 1;
    }
    return CommonButtonProc(hWnd, msg, wParam, lParam, DspClick);
}

// ---------------------------------------------------------------------------------------------
// Pos: the strip goes anticlockwise from corner to corner

static void NextCorner(void) {
    static const BYTE Next[4] = {POS_BOTTOMLEFT, POS_BOTTOMRIGHT, POS_TOPLEFT, POS_TOPRIGHT};
    if (DisplaySettings.PosMode > POS_BOTTOMRIGHT) return;  // left as it is, nothing placed
    DisplaySettings.PosMode = Next[DisplaySettings.PosMode];
    PlaceStrip(DisplaySettings.PosMode);
}

static void PosClick(MEMOBUTTON* lpButton) {
    // In compact mode this button is disabled; only the menu's "Move" gets here then.
    RepaintButton(lpButton);
    NextCorner();
    MoveButtons();
    RepaintDesktop(NULL, TRUE);
}

LRESULT CALLBACK MEMOPOSBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == MEMO_POSCYCLE) {
        NextCorner();
        if (DisplaySettings.CmpMode == 1) StackStrip(DisplaySettings.PosMode);
        MoveButtons();
        RepaintDesktop(NULL, TRUE);
        return 1;
    }
    return CommonButtonProc(hWnd, msg, wParam, lParam, PosClick);
}

// ---------------------------------------------------------------------------------------------
// Srt: list or free placement

void ToggleSortMode(void) {
    if (DisplaySettings.SrtMode == SRT_OFF) {
        DisplaySettings.SrtMode = SRT_ON;
    } else if (DisplaySettings.SrtMode == SRT_ON) {
        DisplaySettings.SrtMode = SRT_OFF;
    }
    RepaintDesktop(NULL, TRUE);
}

static void SrtClick(MEMOBUTTON* lpButton) {
    RepaintButton(lpButton);
    ToggleSortMode();
}

LRESULT CALLBACK MEMOSRTBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == MEMO_SRTTOGGLE) {
        ToggleSortMode();
        return 1;
    }
    return CommonButtonProc(hWnd, msg, wParam, lParam, SrtClick);
}

// ---------------------------------------------------------------------------------------------
// Kic: the program launcher

static void KicClick(MEMOBUTTON* lpButton) {
    POINT pt;
    RepaintButton(lpButton);
    GetCursorPos(&pt);
    if (!LauncherMenu) return;
    TrackPopupMenu(LauncherMenu, TPM_LEFTBUTTON, pt.x, pt.y, 0, lpButton->hWnd, NULL);
}

// Starts the launcher entry with this command id, if there is one. Only the command lines of
// MEMO.INI can be started this way, whoever sends the command.
static void Launch(WPARAM id) {
    for (INT i = 0; i < LAUNCH_MAX && LaunchCommand[i].Id != 0; i++) {
        if (LaunchCommand[i].Id == id) {
            WinExec(LaunchCommand[i].CmdLine, SW_SHOW);
            return;
        }
    }
}

LRESULT CALLBACK MEMOKICBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) {
        Launch(wParam);
        return 0;
    }
    return CommonButtonProc(hWnd, msg, wParam, lParam, KicClick);
}

// ---------------------------------------------------------------------------------------------
// Ext: the exit question

static INT AskExit(void) {
    char szText[100];
    wsprintf(szText, "Exit %s?", (LPCSTR)DisplaySettings.Title);
    return MessageBox(NULL, szText, DisplaySettings.Title, MB_ICONQUESTION | MB_OKCANCEL);
}

// OK ends the program: destroying the main button saves the profile and destroys the other
// buttons, this one among them, so after it nothing but the desktop is touched.
static void ExitOnOk(INT nAnswer) {
    if (nAnswer != IDOK) return;
    DestroyWindow(ButtonTable[BTN_CMP].hWnd);
    RepaintDesktop(NULL, TRUE);
}

static void ExtClick(MEMOBUTTON* lpButton) {
    RepaintButton(lpButton);
    EnableButtons(0, (INT)(ButtonCount - 1), FALSE);
    INT nAnswer = AskExit();
    EnableButtons(0, (INT)(ButtonCount - 1), TRUE);
    ExitOnOk(nAnswer);
}

void ExitQuery(void) {
    // Asked from the menu: only the main button is disabled while the question is shown.
    EnableWindow(ButtonTable[BTN_CMP].hWnd, FALSE);
    INT nAnswer = AskExit();
    EnableWindow(ButtonTable[BTN_CMP].hWnd, TRUE);
    ExitOnOk(nAnswer);
}

LRESULT CALLBACK MEMOEXTBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == MEMO_EXITQUERY) {
        ExitQuery();
        return 1;
    }
    return CommonButtonProc(hWnd, msg, wParam, lParam, ExtClick);
}
