// Windows 3.1 prototypes that VORNALIS calls and <windows.h> does not declare yet. Each line
// goes as soon as the platform's header declares the same function.
#pragma once

#include <windows.h>

// KERNEL
FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hInstance);
void FreeProcInstance(FARPROC lpProc);
BOOL IsBadReadPtr(const void* lp, UINT cb);

// USER: windows
BOOL RegisterClass(const WNDCLASS* lpwc);
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    INT x, INT y, INT nWidth, INT nHeight, HWND hwndParent, HMENU hmenu,
                    HINSTANCE hinst, void* lpvCreateParams);
BOOL DestroyWindow(HWND hwnd);
void MoveWindow(HWND hwnd, INT nLeft, INT nTop, INT nWidth, INT nHeight, BOOL fRepaint);
BOOL EnableWindow(HWND hwnd, BOOL fEnable);
LONG_PTR GetWindowLong(HWND hwnd, INT nOffset);
LONG_PTR SetWindowLong(HWND hwnd, INT nOffset, LONG_PTR nVal);
LRESULT CallWindowProc(WNDPROC wndprcPrev, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
HWND GetDesktopWindow(void);
void SetWindowText(HWND hwnd, LPCSTR lpsz);
void GetWindowRect(HWND hwnd, LPRECT lprc);

// USER: messages
BOOL GetMessage(MSG* lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax);
LRESULT DispatchMessage(const MSG* lpmsg);
BOOL IsDialogMessage(HWND hwndDlg, MSG* lpmsg);
LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(INT nExitCode);
UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, TIMERPROC tmprc);
BOOL KillTimer(HWND hwnd, UINT idTimer);

// USER: painting
void InvalidateRect(HWND hwnd, const RECT* lprc, BOOL fErase);
void UpdateWindow(HWND hwnd);
BOOL GetUpdateRect(HWND hwnd, LPRECT lprc, BOOL fErase);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* lpps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* lpps);
HDC GetDC(HWND hwnd);
INT ReleaseDC(HWND hwnd, HDC hdc);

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

