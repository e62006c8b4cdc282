// Windows 3.1 prototypes the store calls whose declarations are not in <windows.h> yet. Each
// line goes as soon as the platform's header declares the same function.
#pragma once

#include <windows.h>

// The DOS get-date service as the C runtime of the time offers it.
struct _dosdate_t {
    BYTE day;        // 1 to 31
    BYTE month;      // 1 to 12
    WORD year;       // 1980 to 2099
    BYTE dayofweek;  // 0 Sunday to 6 Saturday
};
void _dos_getdate(struct _dosdate_t* date);

// USER
HWND GetDesktopWindow(void);
HDC GetDC(HWND hWnd);
INT ReleaseDC(HWND hWnd, HDC hDC);
void InvalidateRect(HWND hWnd, const RECT* lprc, BOOL fErase);
