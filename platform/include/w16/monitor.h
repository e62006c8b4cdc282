// USER: the display's monitors and the screen's metrics, as later Windows describes them. The
// primary monitor's top left is 0, 0 of the screen; the others lie around it, at negative
// coordinates left of or above it.
#pragma once

#include "w16/types.h"

#define WM_DISPLAYCHANGE 0x007E

#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

#pragma pack(push, 1)
typedef struct tagMONITORINFO {
    DWORD cbSize;  // sizeof(MONITORINFO), set by the caller
    RECT rcMonitor;
    RECT rcWork;  // the part of it that windows may use
    DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;
#pragma pack(pop)

typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);

// The monitor that contains the point, or, when none does, what dwFlags asks for: none, the
// primary one or the nearest one.
HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags);
// The monitor that has the largest part of the rectangle, or, when none has any, as above.
HMONITOR MonitorFromRect(LPCRECT lprc, DWORD dwFlags);
// The monitor that has the largest part of the window's rectangle; none for a window that does
// not exist.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags);
// FALSE for a monitor that is gone or a cbSize other than sizeof(MONITORINFO).
BOOL GetMonitorInfo(HMONITOR hMonitor, LPMONITORINFO lpmi);
// Calls lpfnEnum for every monitor that meets the clip rectangle (screen coordinates; NULL: the
// whole screen), with the part of the monitor inside it, until lpfnEnum returns FALSE. With a
// device context, the clip is also that of the device context and the rectangles are in its
// coordinates. FALSE without a procedure or with a device context that does not exist.
BOOL EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum, LPARAM dwData);

// SM_CXSCREEN, SM_CYSCREEN: the primary monitor's size; the SM_*VIRTUALSCREEN ones: the box of
// every monitor; SM_CMONITORS: how many there are. 0 for any other index.
INT GetSystemMetrics(INT nIndex);
