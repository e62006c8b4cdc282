// Windows 3.1 prototypes the store calls whose declarations are not in <windows.h> yet. Each
// line goes as soon as the platform's header declares the same function.
#pragma once

#include <windows.h>

// KERNEL
INT GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault,
                            LPSTR lpszReturnBuffer, INT cbReturnBuffer, LPCSTR lpszFilename);
UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, INT nDefault, LPCSTR lpszFilename);
BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString,
                               LPCSTR lpszFilename);
INT wsprintf(LPSTR lpszOut, LPCSTR lpszFormat, ...);
INT lstrlen(LPCSTR lpszString);

// The DOS get-date service as the C runtime of the time offers it.
struct _dosdate_t {
    BYTE day;
    BYTE month;
    WORD year;
    BYTE dayofweek;
};
void _dos_getdate(struct _dosdate_t* date);

// USER
HWND GetDesktopWindow(void);
HDC GetDC(HWND hWnd);
INT ReleaseDC(HWND hWnd, HDC hDC);
void InvalidateRect(HWND hWnd, const RECT* lprc, BOOL fErase);

HMENU LoadMenu(HINSTANCE hInstance, LPCSTR lpszMenuName);
HMENU CreatePopupMenu(void);
BOOL AppendMenu(HMENU hMenu, UINT fuFlags, UINT idNewItem, LPCSTR lpszNewItem);
BOOL InsertMenu(HMENU hMenu, UINT idItem, UINT fuFlags, UINT idNewItem, LPCSTR lpszNewItem);
BOOL CheckMenuItem(HMENU hMenu, UINT idCheckItem, UINT uCheck);
BOOL DestroyMenu(HMENU hMenu);

// GDI
INT GetTextFace(HDC hDC, INT cbBuffer, LPSTR lpszFace);
BOOL GetTextMetrics(HDC hDC, TEXTMETRIC* lptm);

// Menu queries the tests use.
INT GetMenuItemCount(HMENU hMenu);
UINT GetMenuItemID(HMENU hMenu, INT nPos);
UINT GetMenuState(HMENU hMenu, UINT idItem, UINT fuFlags);
INT GetMenuString(HMENU hMenu, UINT idItem, LPSTR lpsz, INT cbMax, UINT fuFlags);
HMENU GetSubMenu(HMENU hMenu, INT nPos);
