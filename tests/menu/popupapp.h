// Messages between the popup menu test and its test program.
#pragma once

#include <windows.h>

constexpr UINT PROBE_STARTED = WM_USER + 200;  // wParam: the program's window; lParam: loaded
constexpr UINT PROBE_COMMAND = WM_USER + 201;  // wParam, lParam: those of its WM_COMMAND
constexpr UINT PROBE_TRACKED = WM_USER + 202;  // wParam: what TrackPopupMenu returned
constexpr UINT PROBE_TICK = WM_USER + 203;     // a WM_TIMER of the program
// What the program loaded from its own resources (lParam of PROBE_STARTED).
constexpr LPARAM LOADED_ICON = 1, LOADED_CURSOR = 2, LOADED_MENU = 4, ICON_SHARED = 8;
