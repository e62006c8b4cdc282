// Messages between the session tests and their test program.
#pragma once

#include <windows.h>

// To the program's window.
constexpr UINT APP_PING = WM_USER + 1;  // wParam + 1; with a peer in lParam: 1000 + its APP_DOUBLE
constexpr UINT APP_DOUBLE = WM_USER + 2;  // wParam * 2; with the asker in lParam: 2 * its APP_PING
constexpr UINT APP_ECHO_POST = WM_USER + 3;     // posts PROBE_ECHO with wParam to the probe
constexpr UINT APP_MAKE_WINDOW = WM_USER + 4;   // creates a window, returns its handle
constexpr UINT APP_SET_TIMER = WM_USER + 5;     // SetTimer(NULL, 0, wParam, callback): the id
constexpr UINT APP_KILL_TIMER = WM_USER + 6;    // KillTimer(NULL, wParam)
constexpr UINT APP_HOOK_DESKTOP = WM_USER + 7;  // subclasses the desktop
constexpr UINT APP_UNHOOK_DESKTOP = WM_USER + 8;
constexpr UINT APP_QUIT = WM_USER + 9;           // PostQuitMessage(wParam)
constexpr UINT APP_EXIT_WINDOWS = WM_USER + 10;  // ExitWindows: the whole session ends
constexpr UINT APP_SPIN = WM_USER + 11;  // holds the session, never yielding, until released
// InSendMessage in bit 0, and in bit 1 as seen by the same message sent to itself (wParam 1).
constexpr UINT APP_IN_SEND = WM_USER + 12;
constexpr UINT APP_DESKTOP_PING = WM_USER + 0x50;  // to the desktop: the hook answers 0x50

// To the test's probe window.
constexpr UINT PROBE_STARTED = WM_USER + 100;  // wParam: main window; lParam: instance, previous
constexpr UINT PROBE_ECHO = WM_USER + 101;
constexpr UINT PROBE_TICK = WM_USER + 102;  // wParam: timer id; lParam: the time
constexpr UINT PROBE_HOOKED = WM_USER + 103;
constexpr UINT PROBE_QUERY = WM_USER + 104;       // wParam: the window asked
constexpr UINT PROBE_ENDSESSION = WM_USER + 105;  // wParam: the end goes ahead; lParam: window
constexpr UINT PROBE_TIMECHANGE = WM_USER + 106;
