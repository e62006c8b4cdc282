// USER: dialogs, controls and message boxes.
#pragma once

#include "w16/types.h"

// The extra bytes of a dialog window: DWL_MSGRESULT, DWL_DLGPROC and DWL_USER live there.
#define DLGWINDOWEXTRA 30

// Dialogs from templates in a module's resources.
HWND CreateDialog(HINSTANCE hInstance, LPCSTR lpszTemplate, HWND hwndOwner, DLGPROC dlgprc);
HWND CreateDialogParam(HINSTANCE hInstance, LPCSTR lpszTemplate, HWND hwndOwner, DLGPROC dlgprc,
                       LPARAM lParamInit);
// Modal: the owner is disabled until EndDialog; returns EndDialog's result, -1 when the dialog
// cannot be made.
INT DialogBox(HINSTANCE hInstance, LPCSTR lpszTemplate, HWND hwndOwner, DLGPROC dlgprc);
INT DialogBoxParam(HINSTANCE hInstance, LPCSTR lpszTemplate, HWND hwndOwner, DLGPROC dlgprc,
                   LPARAM lParamInit);
void EndDialog(HWND hwndDlg, INT nResult);
// Handles a message meant for the dialog or its controls (keyboard navigation included);
// FALSE when the message is not the dialog's.
BOOL IsDialogMessage(HWND hwndDlg, MSG* lpmsg);
LRESULT DefDlgProc(HWND hwndDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
DWORD GetDialogBaseUnits();
void MapDialogRect(HWND hwndDlg, RECT* lprc);

// Controls of a dialog.
HWND GetDlgItem(HWND hwndDlg, INT idControl);
INT GetDlgCtrlID(HWND hwnd);
void SetDlgItemText(HWND hwndDlg, INT idControl, LPCSTR lpsz);
INT GetDlgItemText(HWND hwndDlg, INT idControl, LPSTR lpsz, INT cbMax);
void SetDlgItemInt(HWND hwndDlg, INT idControl, UINT uValue, BOOL fSigned);
UINT GetDlgItemInt(HWND hwndDlg, INT idControl, BOOL* lpfTranslated, BOOL fSigned);
LRESULT SendDlgItemMessage(HWND hwndDlg, INT idDlgItem, UINT uMsg, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND hwndDlg, INT idButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hwndDlg, INT idButton);
HWND GetNextDlgTabItem(HWND hwndDlg, HWND hwndCtrl, BOOL fPrevious);
HWND GetNextDlgGroupItem(HWND hwndDlg, HWND hwndCtrl, BOOL fPrevious);

// Scroll bar controls (SB_CTL). Window scroll bars are not kept: SB_HORZ and SB_VERT fail as on
// a window that has none.
INT SetScrollPos(HWND hwnd, INT fnBar, INT nPos, BOOL fRedraw);
INT GetScrollPos(HWND hwnd, INT fnBar);
void SetScrollRange(HWND hwnd, INT fnBar, INT nMin, INT nMax, BOOL fRedraw);
void GetScrollRange(HWND hwnd, INT fnBar, INT* lpnMinPos, INT* lpnMaxPos);

// Message boxes: IDOK or IDCANCEL (Escape and Close give IDCANCEL); 0 when none can be shown.
INT MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle);
void MessageBeep(UINT uAlert);

// Activation of top-level windows: WM_NCACTIVATE and WM_ACTIVATE to the window that loses it and
// to the one that gets it, whose caption shows the active colours.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
