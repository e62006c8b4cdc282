// The two modeless memo dialogs: ADDMEMO puts a new memo into the first free slot, UPDATAMEMO
// changes or deletes the memo of one slot. Each writes its one change to MEMO.INI at once,
// repaints the desktop and closes itself; closing brings the buttons back and tells the main
// button, which then frees the dialog's procedure instance.
#include <cstring>

#include "vornalis_int.h"

HWND ActiveMemoDialog;

// The slot UPDATAMEMO works on; one such value for the whole program, as one dialog is open.
static INT UpdateSlot;

static const char szMemoIni[] = "MEMO.INI";

// The dialogs' captions: the title and the dialog's purpose in full-width parentheses.
static const char szAddCaption[] = "%s\x81\x69New memo\x81\x6A";
static const char szUpdateCaption[] =
    "%s\x81\x69"
    "Change/Delete\x81\x6A";
static const char szNoRoom[] = "No room for another memo: 50 memos are in use.";

// Writes the memo of a slot under its key, with the leading blanks protected as the save
// protects them (a profile value loses its blanks at both ends), so a reload before the next
// save finds the memo as it is.
static void WriteMemoKey(INT nSlot) {
    char szKey[16];
    char szValue[MEMO_TEXT_LEN];
    wsprintf(szKey, "Memo%d", nSlot);
    std::memcpy(szValue, MemoTable.Text[nSlot], MEMO_TEXT_LEN);
    for (char* p = szValue; *p == ' '; p++) *p = (char)0xA0;
    WritePrivateProfileString("MemoText", szKey, szValue, szMemoIni);
}

static void CloseDialog(HWND hDlg) {
    // OK, Cancel and Delete end the same way as Close from the system menu.
    SendMessage(hDlg, WM_CLOSE, 0, 0);
}

void CloseMemoDialog(void) {
    if (ActiveMemoDialog) CloseDialog(ActiveMemoDialog);
}

static void InitDialog(HWND hDlg, LPCSTR lpszCaptionFormat) {
    char szCaption[50];
    wsprintf(szCaption, lpszCaptionFormat, (LPCSTR)DisplaySettings.Title);
    SetWindowText(hDlg, szCaption);
}

// The edit box takes no more than a memo holds, so nothing typed is dropped unseen when the
// text is stored; its limit never cuts a double-byte character.
static void PrepareEdit(HWND hDlg) {
    SendDlgItemMessage(hDlg, IDC_MEMOEDIT, EM_LIMITTEXT, MEMO_TEXT_LEN - 1, 0);
}

static void FocusEdit(HWND hDlg) {
    SetFocus(GetDlgItem(hDlg, IDC_MEMOEDIT));
}

// The edit box's text into a slot: at most 99 bytes, ending on a whole character.
static void ReadEdit(HWND hDlg, INT nSlot) {
    GetDlgItemText(hDlg, IDC_MEMOEDIT, MemoTable.Text[nSlot], MEMO_TEXT_LEN);
    EndOnWholeCharacter(MemoTable.Text[nSlot]);
}

// WM_CLOSE and WM_DESTROY, the same in both dialogs but for the notification.
static BOOL Closing(HWND hDlg, UINT msg, UINT nClosed) {
    if (msg == WM_CLOSE) {
        DestroyWindow(hDlg);  // WM_DESTROY below runs inside this call
        ActiveMemoDialog = NULL;
        return TRUE;
    }
    // WM_DESTROY. In compact mode the six other buttons stay disabled with the strip collapsed.
    if (DisplaySettings.CmpMode == 0) EnableButtons(0, (INT)(ButtonCount - 2), TRUE);
    EnableWindow(ButtonTable[BTN_CMP].hWnd, TRUE);
    // Posted: the main button frees this procedure only after it has returned.
    PostMessage(ButtonTable[BTN_CMP].hWnd, nClosed, 0, 0);
    return TRUE;
}

// An open memo dialog handles the question and sets no answer, so the dialog's answer is 0: an
// end of Windows that the user asks for waits until the dialog is closed and its text is kept or
// dropped by the user. An end that cannot be called off (the host going down) still ends it.
static BOOL AgreeToEnd(HWND) {
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// ADDMEMO

static void AddMemo(HWND hDlg) {
    INT n;
    for (n = 0; n < MEMO_MAX; n++) {
        if (MemoTable.Text[n][0] == 0) break;
    }
    if (n == MEMO_MAX) {
        // The dialog stays open with the typed text, to be copied or cancelled.
        MessageBox(hDlg, szNoRoom, DisplaySettings.Title, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ReadEdit(hDlg, n);
    WriteMemoKey(n);
    UpdateDateMark(n, MemoTable.Text[n]);
    // A new memo in free placement starts at the screen's top-left corner.
    MemoTable.FreeRect[n] = RECT{0, 0, 0, 0};
    RepaintDesktop(NULL, TRUE);
    CloseDialog(hDlg);
}

BOOL CALLBACK MEMOADDDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            InitDialog(hDlg, szAddCaption);
            PrepareEdit(hDlg);
            FocusEdit(hDlg);
            return FALSE;  // the focus is set already
        case WM_COMMAND:
            if (wParam == IDOK) {
                AddMemo(hDlg);
            } else if (wParam == IDCANCEL) {
                CloseDialog(hDlg);
            }
            return TRUE;
        case WM_CLOSE:
        case WM_DESTROY:
            return Closing(hDlg, msg, MEMO_ADDCLOSED);
        case WM_QUERYENDSESSION:
            return AgreeToEnd(hDlg);
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// UPDATAMEMO

static void DeleteMemo(HWND hDlg) {
    INT s = UpdateSlot;
    char szKey[16];
    wsprintf(szKey, "Memo%d", s);
    WritePrivateProfileString("MemoText", szKey, NULL, szMemoIni);
    MemoTable.Text[s][0] = 0;
    MemoTable.DateMark[s] = 0;
    SetRectEmpty(&MemoTable.FreeRect[s]);
    SetRectEmpty(&MemoTable.ListRect[s]);
    RepaintDesktop(NULL, TRUE);
    CloseDialog(hDlg);
}

static void ChangeMemo(HWND hDlg) {
    INT s = UpdateSlot;
    ReadEdit(hDlg, s);
    if (MemoTable.Text[s][0] == 0) {
        // An erased text is a delete: the slot must not keep rectangles that would catch the
        // clicks meant for the memo drawn there next.
        DeleteMemo(hDlg);
        return;
    }
    WriteMemoKey(s);
    UpdateDateMark(s, MemoTable.Text[s]);
    RepaintDesktop(NULL, TRUE);
    CloseDialog(hDlg);
}

BOOL CALLBACK MEMOUPDATADLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG:
            InitDialog(hDlg, szUpdateCaption);
            UpdateSlot = (INT)LOWORD(lParam);
            if (UpdateSlot < 0 || UpdateSlot >= MEMO_MAX) UpdateSlot = 0;
            PrepareEdit(hDlg);
            SetDlgItemText(hDlg, IDC_MEMOEDIT, MemoTable.Text[UpdateSlot]);
            FocusEdit(hDlg);
            return FALSE;
        case WM_COMMAND:
            if (wParam == IDOK) {
                ChangeMemo(hDlg);
            } else if (wParam == IDCANCEL) {
                CloseDialog(hDlg);
            } else if (wParam == (WPARAM)IDC_MEMODELETE) {
                DeleteMemo(hDlg);
            }
            return TRUE;
        case WM_CLOSE:
        case WM_DESTROY:
            return Closing(hDlg, msg, MEMO_UPDATECLOSED);
        case WM_QUERYENDSESSION:
            return AgreeToEnd(hDlg);
    }
    return FALSE;
}
