// USER: update regions and painting (InvalidateRect, UpdateWindow, BeginPaint, GetDC ...).
#pragma once

#include "w16/types.h"

// Adds a rectangle of the client area (NULL: all of it) to the window's update region; fErase
// asks for WM_ERASEBKGND before the next WM_PAINT. NULL as the window: every window.
void InvalidateRect(HWND hwnd, const RECT* lprc, BOOL fErase);
void ValidateRect(HWND hwnd, const RECT* lprc);
// Whether the update region is not empty; fills lprc (when given) with its bounds in client
// coordinates. With fErase, a pending erase is done now.
BOOL GetUpdateRect(HWND hwnd, RECT* lprc, BOOL fErase);
// Sends WM_PAINT at once when the update region is not empty.
void UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* lpps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* lpps);
// A DC of the window's client area clipped to its visible region; NULL: the whole screen.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
INT ReleaseDC(HWND hwnd, HDC hdc);
