// What the desktop overlay, the button strip and the memo dialogs of VORNALIS share among
// themselves beyond the chief header: the start-up handles, the drag state, the strip's own
// helpers and the layout arithmetic.
#pragma once

#include "memo.h"

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown (desktop/winmain.cpp)

extern HWND hDesktop;             // the desktop window, taken once at start-up
extern WNDPROC PrevDesktopProc;   // the desktop's own procedure, called for every other message
extern FARPROC lpMainClassProc;   // procedure instance of MEMOMAINCLASSPROC
extern FARPROC lpTimerCheckProc;  // procedure instance of MEMOTIMERCHECK
extern UINT idDayTimer;           // what SetTimer returned (0 when it failed)
extern HCURSOR hArrowCursor;      // the system arrow, for the buttons
extern HCURSOR hHand1Cursor;      // open hand: the pointer is on a memo
extern HCURSOR hHand2Cursor;      // closed hand: a memo is being dragged
extern HICON hMarkIcon;           // MARK1, 0 when it did not load

// The main button's WM_DESTROY: gives the desktop its procedure back, saves, releases
// everything start-up and loading made, and ends the message loop.
void ShutdownMemo(void);

// Invalidates the desktop (all of it when lprc is null) and updates it at once, so the picture
// is current before the caller goes on.
void RepaintDesktop(const RECT* lprc, BOOL fErase);

// tmHeight of the memo font on the desktop (or of the desktop DC's own font without one).
void MeasureFontHeight(void);

// ---------------------------------------------------------------------------------------------
// Desktop hook and dragging (desktop/hook.cpp, desktop/drag.cpp)

#define CURSOR_DESKTOP 0  // the desktop chooses its own cursor
#define CURSOR_HAND1 1    // over a memo
#define CURSOR_HAND2 2    // dragging a memo

#define MARK_COLUMN 20  // the date mark stands this far left of a memo

extern BYTE CursorState;
extern BYTE DragState;  // 1 while a memo is being dragged
extern INT DragSlot;
extern POINT DragPoint;
extern BOOL DragReordered;  // a list drag has moved memos between slots

BOOL UpdateMemoCursor(LPARAM lParam);
LRESULT DragButtonDown(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DragMouseMove(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DragButtonUp(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The memo's rectangle for hit tests in the current arrangement: its last list line, or where
// it is shown in free placement.
void GetMemoHitRect(INT nSlot, LPRECT lprc);

// ---------------------------------------------------------------------------------------------
// Layout arithmetic (desktop/layout.cpp): plain computations on the tables, no window system.

// Where the list of one corner starts and which way it grows.
typedef struct tagLISTLAYOUT {
    INT x;      // left edge of every line
    INT y;      // top of the first line visited
    INT dy;     // from one line's top to the next one's
    INT first;  // the slot visited first
    INT step;   // +1: slots 0 up to 49; -1: 49 down to 0
} LISTLAYOUT;

// FALSE for a corner outside 0 to 3, whose list is not drawn.
BOOL GetListLayout(BYTE nPos, LISTLAYOUT* lpLayout);

// What snapping adds to a coordinate: remainders 1 to 5 (and every negative one) go down to the
// multiple of 10 toward zero, 6 to 9 go up to the next one.
INT SnapDelta(INT v);

// Where the line of slot nSlot starts in the list of corner nPos as it would be laid out now
// (the slot's place among the memos, as if it held one). FALSE for a corner that draws no list.
BOOL GetListPlace(BYTE nPos, INT nSlot, POINT* lppt);

// How much of a memo must stay on some monitor, in each direction (all of a shorter memo).
#define MEMO_SHOWN_MIN 16

// Moves a rectangle by the least distance that puts MEMO_SHOWN_MIN x MEMO_SHOWN_MIN pixels of it
// (its whole width or height where that is shorter) on one of the monitors, the nearest one;
// one that shows that much on some monitor already stays. Returns TRUE when it moved.
BOOL PullOntoMonitors(LPRECT lprc, const RECT* lpMonitors, INT nMonitors);

// The most monitors the memos are kept on.
#define MEMO_MONITOR_MAX 16

// The monitors the memos stand on, in screen coordinates: each monitor's part that the desktop
// window shows, for only there can a memo be painted. Returns how many were written, at most
// nMax.
INT GetMemoMonitors(LPRECT lpMonitors, INT nMax);

// Where a memo of free placement is shown and hit: its free rectangle, pulled onto the
// monitors when less of it stands on them (a place from a larger screen). The stored place
// stays until the memo is dragged.
void GetShownFreeRect(INT nSlot, LPRECT lprc);

// The first other non-empty slot whose list line covers height y (both ends counted), or -1.
INT FindListTarget(INT nDragSlot, INT y);

// Moves the memo of slot s to slot t, shifting the slots between by one toward s. Text,
// FreeRect and DateMark travel; the ListRects stay with their screen lines.
void MoveMemoSlot(INT s, INT t);

// ---------------------------------------------------------------------------------------------
// Button strip (strip/)

extern const INT ButtonCount;  // 7, kept beside the table

// The record of a button window, or null while the window is being created.
MEMOBUTTON* FindButton(HWND hWnd);
// The button's rectangle on the screen.
void GetButtonRect(const MEMOBUTTON* lpButton, LPRECT lprc);
// The strip's rectangle as the records now lay it out (record 0 to record 6).
void GetStripRect(LPRECT lprc);
// Behaviour that all seven buttons share; lpfnClick runs on a completed click.
LRESULT CommonButtonProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                         void (*lpfnClick)(MEMOBUTTON*));
void EnableButtons(INT nFirst, INT nLast, BOOL fEnable);

// The commands that a click and a menu entry share.
void CycleDisplayMode(void);
void ToggleSortMode(void);
void ExitQuery(void);

// The main button's closing of an open memo dialog, as its Cancel does.
void CloseMemoDialog(void);
