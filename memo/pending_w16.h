// Windows 3.1 prototypes that VORNALIS calls and <windows.h> does not declare yet. Each line
// goes as soon as the platform's header declares the same function.
#pragma once

#include <windows.h>

// KERNEL

// USER: windows

// USER: messages
BOOL IsDialogMessage(HWND hwndDlg, MSG* lpmsg);

// USER: painting

// USER: menus
BOOL TrackPopupMenu(HMENU hmenu, UINT fuFlags, INT x, INT y, INT nReserved, HWND hwnd,
                    const RECT* lprc);

// USER: dialogs
HWND CreateDialog(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc);
HWND CreateDialogParam(HINSTANCE hinst, LPCSTR lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc,
                       LPARAM lParamInit);
HWND GetDlgItem(HWND hwndDlg, INT idControl);
void SetDlgItemText(HWND hwndDlg, INT idControl, LPCSTR lpsz);
INT GetDlgItemText(HWND hwndDlg, INT idControl, LPSTR lpsz, INT cbMax);
INT MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle);

