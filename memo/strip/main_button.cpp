// The main button, rightmost in the strip. It stands in for the program's main window: it owns
// the right-click menu and carries out its commands, opens the memo dialogs, collapses the strip
// to a single icon, follows changes of the system time, and ends the program when it is
// destroyed.
#include "vornalis_int.h"

// The procedure instance made for each memo dialog, held until its closing notification.
static FARPROC lpAddDlgProc;
static FARPROC lpUpdateDlgProc;

static void FreeDialogProc(FARPROC* lplpProc) {
    if (*lplpProc) FreeProcInstance(*lplpProc);
    *lplpProc = NULL;
}

// The buttons as a memo dialog's close leaves them: all seven, or only the main button while
// the strip is collapsed.
static void EnableButtonsAfterDialog(void) {
    if (DisplaySettings.CmpMode == 0) EnableButtons(0, (INT)(ButtonCount - 2), TRUE);
    EnableWindow(ButtonTable[BTN_CMP].hWnd, TRUE);
}

// Opens ADDMEMO, or UPDATAMEMO for the slot wSlot. The messages that ask for them may come from
// any program: only one memo dialog exists at a time, and a slot outside the table is never
// opened.
static void OpenMemoDialog(BOOL fUpdate, WPARAM wSlot) {
    if (ActiveMemoDialog) return;
    if (fUpdate && wSlot >= MEMO_MAX) return;

    EnableButtons(0, (INT)(ButtonCount - 1), FALSE);
    HWND hDlg;
    FARPROC* lplpProc;
    if (!fUpdate) {
        lplpProc = &lpAddDlgProc;
        *lplpProc = MakeProcInstance((FARPROC)MEMOADDDLGPROC, hInst);
        hDlg = CreateDialog(hInst, "ADDMEMO", NULL, (DLGPROC)*lplpProc);
    } else {
        lplpProc = &lpUpdateDlgProc;
        *lplpProc = MakeProcInstance((FARPROC)MEMOUPDATADLGPROC, hInst);
        hDlg =
            CreateDialogParam(hInst, "UPDATAMEMO", NULL, (DLGPROC)*lplpProc, (LPARAM)(DWORD)wSlot);
    }
    ActiveMemoDialog = hDlg;
    if (!hDlg) {
        // No dialog will close and bring the buttons back: do it here, as its close would.
        EnableButtonsAfterDialog();
        FreeDialogProc(lplpProc);
    }
}

static void ToggleDisplayOnIcon(void) {
    if (DisplaySettings.DspTime == 1) {
        DisplaySettings.DspTime = 0;
        CheckMenuItem(MainPopupMenu, IDM_DSPTIME, MF_BYCOMMAND | MF_UNCHECKED);
    } else {
        DisplaySettings.DspTime = 1;
        CheckMenuItem(MainPopupMenu, IDM_DSPTIME, MF_BYCOMMAND | MF_CHECKED);
    }
    RepaintDesktop(NULL, TRUE);
}

static void Command(WPARAM id) {
    switch (id) {
        case IDM_ADDMEMO:
            OpenMemoDialog(FALSE, 0);
            break;
        case IDM_DSPMODE:
            SendMessage(ButtonTable[BTN_DSP].hWnd, MEMO_DSPCYCLE, 0, 0);
            break;
        case IDM_MOVE:
            SendMessage(ButtonTable[BTN_POS].hWnd, MEMO_POSCYCLE, 0, 0);
            break;
        case IDM_ALIGN:
            SendMessage(ButtonTable[BTN_SRT].hWnd, MEMO_SRTTOGGLE, 0, 0);
            break;
        case IDM_EXIT:
            // May destroy this very window; nothing is touched after it.
            SendMessage(ButtonTable[BTN_EXT].hWnd, MEMO_EXITQUERY, 0, 0);
            break;
        case IDM_DSPTIME:
            ToggleDisplayOnIcon();
            break;
        default:
            // The launcher entries, and the information items (id 0), which start nothing.
            SendMessage(ButtonTable[BTN_KIC].hWnd, WM_COMMAND, id, 0);
            break;
    }
}

// A completed click collapses the strip onto the main button's place, or lays it out again.
// Both repaint the rectangle of the laid-out strip, which contains the compact place.
static void CompactClick(MEMOBUTTON*) {
    RECT rc;
    const INT W = DisplaySettings.ButtonWidth;
    if (DisplaySettings.CmpMode != 1) {
        DisplaySettings.CmpMode = 1;
        GetStripRect(&rc);
        EnableButtons(0, (INT)(ButtonCount - 2), FALSE);
        StackStrip(DisplaySettings.PosMode);
        MoveButtons();
    } else {
        DisplaySettings.CmpMode = 0;
        EnableButtons(0, (INT)(ButtonCount - 2), TRUE);
        for (INT i = 0; i < ButtonCount; i++) {
            switch (DisplaySettings.PosMode) {
                case POS_TOPLEFT:
                case POS_BOTTOMLEFT:
                    ButtonTable[i].x = (INT)(i * W);
                    break;
                case POS_TOPRIGHT:
                case POS_BOTTOMRIGHT:
                    ButtonTable[i].x = (INT)(DisplaySettings.ScreenWidth - (ButtonCount - i) * W);
                    break;
            }
        }
        GetStripRect(&rc);
        MoveButtons();
    }
    RepaintDesktop(&rc, TRUE);
}

// The monitors changed. The memos are painted again, on the monitors there are now; when the
// primary monitor, which the strip and the list stand on, has another size, the strip takes its
// corner of it again, collapsed as it was.
static LRESULT DisplayChange(void) {
    HWND hDesktop = GetDesktopWindow();
    HDC hDC = GetDC(hDesktop);
    INT nWidth = GetDeviceCaps(hDC, HORZRES);
    INT nHeight = GetDeviceCaps(hDC, VERTRES);
    ReleaseDC(hDesktop, hDC);
    if (nWidth != DisplaySettings.ScreenWidth || nHeight != DisplaySettings.ScreenHeight) {
        DisplaySettings.ScreenWidth = nWidth;
        DisplaySettings.ScreenHeight = nHeight;
        PlaceStrip(DisplaySettings.PosMode);
        if (DisplaySettings.CmpMode == 1) StackStrip(DisplaySettings.PosMode);
        MoveButtons();
    }
    RepaintDesktop(NULL, TRUE);
    return 0;
}

LRESULT CALLBACK MEMOCMPBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND:
            Command(wParam);
            return 1;
        case MEMO_OPENADD:
            OpenMemoDialog(FALSE, 0);
            return 1;
        case MEMO_ADDCLOSED:
            FreeDialogProc(&lpAddDlgProc);
            return 1;
        case MEMO_OPENUPDATE:
            OpenMemoDialog(TRUE, wParam);
            return 1;
        case MEMO_UPDATECLOSED:
            FreeDialogProc(&lpUpdateDlgProc);
            return 1;
        case WM_TIMECHANGE:
            return MemoTimeChange();
        case WM_DISPLAYCHANGE:
            return DisplayChange();
        case WM_ENDSESSION:
            if (!wParam) break;  // the end of Windows was cancelled
            DestroyWindow(hWnd);
            return 0;
        case WM_DESTROY:
            ShutdownMemo();
            return 0;
    }
    if (msg == WM_ENDSESSION) return DefWindowProc(hWnd, msg, wParam, lParam);
    return CommonButtonProc(hWnd, msg, wParam, lParam, CompactClick);
}
