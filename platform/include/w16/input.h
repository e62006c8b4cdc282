// USER: mouse, keyboard, focus, capture, cursors, rectangles and points.
#pragma once

#include "w16/types.h"

// Rectangles. A RECT covers left <= x < right, top <= y < bottom; it is empty when it has no
// width or no height.
void SetRect(LPRECT rc, INT left, INT top, INT right, INT bottom);
void SetRectEmpty(LPRECT rc);
void CopyRect(LPRECT dst, LPCRECT src);
BOOL IsRectEmpty(LPCRECT rc);
BOOL EqualRect(LPCRECT a, LPCRECT b);
BOOL PtInRect(LPCRECT rc, POINT pt);
BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b);
BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b);
BOOL SubtractRect(LPRECT dst, LPCRECT a, LPCRECT b);
void OffsetRect(LPRECT rc, INT dx, INT dy);
void InflateRect(LPRECT rc, INT dx, INT dy);

// Points between a window's client area and the screen.
void ClientToScreen(HWND hwnd, LPPOINT pt);
void ScreenToClient(HWND hwnd, LPPOINT pt);
HWND WindowFromPoint(POINT screen);
HWND ChildWindowFromPoint(HWND parent, POINT client);

// Mouse.
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();
void GetCursorPos(LPPOINT pt);
void SetCursorPos(INT x, INT y);
UINT GetDoubleClickTime();

// Cursors. LoadCursor and DestroyCursor live with the resources (w16/resource.h).
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
INT ShowCursor(BOOL show);

// Keyboard.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
INT GetKeyState(INT vkey);
INT GetAsyncKeyState(INT vkey);
BOOL TranslateMessage(const MSG* msg);
