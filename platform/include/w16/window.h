// USER: window classes, windows, messages, timers, procedure instances, the end of the session.
#pragma once

#include "w16/types.h"

#define HWND_BROADCAST ((HWND)0xFFFF)
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define WM_PARENTNOTIFY 0x0210
#define ENDSESSION_LOGOFF 0x80000000L

// Window classes.
BOOL RegisterClass(const WNDCLASS* lpWndClass);
BOOL UnregisterClass(LPCSTR lpszClassName, HINSTANCE hInstance);
BOOL GetClassInfo(HINSTANCE hInstance, LPCSTR lpszClassName, WNDCLASS* lpWndClass);
INT GetClassName(HWND hwnd, LPSTR lpszClassName, INT cchClassName);

// Windows.
HWND CreateWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, INT x, INT y,
                  INT nWidth, INT nHeight, HWND hwndParent, HMENU hmenu, HINSTANCE hinst,
                  void* lpvParam);
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    INT x, INT y, INT nWidth, INT nHeight, HWND hwndParent, HMENU hmenu,
                    HINSTANCE hinst, void* lpvCreateParams);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL fEnable);
BOOL IsChild(HWND hwndParent, HWND hwnd);
HWND GetDesktopWindow();
HWND GetParent(HWND hwnd);
HWND GetWindow(HWND hwnd, UINT fuRel);
HWND FindWindow(LPCSTR lpszClassName, LPCSTR lpszWindow);
BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
BOOL EnumChildWindows(HWND hwndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
HTASK GetWindowTask(HWND hwnd);
HTASK GetCurrentTask();

void SetWindowText(HWND hwnd, LPCSTR lpsz);
INT GetWindowText(HWND hwnd, LPSTR lpsz, INT cbMax);
INT GetWindowTextLength(HWND hwnd);

// GWL_WNDPROC, GWL_STYLE, GWL_EXSTYLE, or a byte offset into the window's extra bytes. What is
// kept and returned is pointer-sized, so a window procedure round-trips.
LONG_PTR GetWindowLong(HWND hwnd, INT nOffset);
LONG_PTR SetWindowLong(HWND hwnd, INT nOffset, LONG_PTR nVal);
// GWW_ID, GWW_HINSTANCE, GWW_HWNDPARENT, or a byte offset into the extra bytes.
WORD GetWindowWord(HWND hwnd, INT nOffset);
WORD SetWindowWord(HWND hwnd, INT nOffset, WORD nVal);

// Place, size and z-order.
BOOL ShowWindow(HWND hwnd, INT nCmdShow);
void MoveWindow(HWND hwnd, INT nLeft, INT nTop, INT nWidth, INT nHeight, BOOL fRepaint);
BOOL SetWindowPos(HWND hwnd, HWND hwndInsertAfter, INT x, INT y, INT cx, INT cy, UINT fuFlags);
void BringWindowToTop(HWND hwnd);
void GetWindowRect(HWND hwnd, RECT* lprc);
void GetClientRect(HWND hwnd, RECT* lprc);
// ClientToScreen, ScreenToClient and WindowFromPoint: w16/input.h.

// Procedures.
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hwnd, UINT message, WPARAM wParam,
                       LPARAM lParam);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A procedure instance is the procedure itself.
FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hinst);
void FreeProcInstance(FARPROC lpProc);
template <class R, class... A>
requires(sizeof...(A) > 0) R(*MakeProcInstance(R (*lpProc)(A...), HINSTANCE))
(A...) {
    return lpProc;
}
template <class R, class... A>
requires(sizeof...(A) > 0) void FreeProcInstance(R (*)(A...)) {}

// Messages.
BOOL GetMessage(MSG* lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax);
BOOL PeekMessage(MSG* lpmsg, HWND hwnd, UINT uFilterFirst, UINT uFilterLast, UINT fuRemove);
BOOL PostMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL PostAppMessage(HTASK htask, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL InSendMessage();
void PostQuitMessage(INT nExitCode);
BOOL TranslateMessage(const MSG* lpmsg);
LRESULT DispatchMessage(const MSG* lpmsg);
void WaitMessage();
DWORD GetMessageTime();

// Timers: intervals in milliseconds of the session clock.
UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, TIMERPROC tmprc);
BOOL KillTimer(HWND hwnd, UINT idTimer);
DWORD GetTickCount();
DWORD GetCurrentTime();

// The end of the session, as a program asks for it.
BOOL ExitWindows(DWORD dwReturnCode, UINT reserved);
