// A small program for the session tests, built twice (TESTAPP.EXE and TESTPEER.EXE). Its command
// line is "MODE PROBE [EXIT]": PROBE is the number of a window of the test that hears what the
// program does; MODE picks what it does besides running its message loop.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "probe.h"

// Set from outside by the test: lets a program that ignores the end of the session go.
extern "C" __attribute__((visibility("default"))) volatile int testapp_release;
volatile int testapp_release = 0;
// The timer of the "hang" mode, whose first tick never returns.
constexpr UINT kHangTimer = 7;

// Set by the program while it spins in APP_SPIN or in the "hang" mode.
extern "C" __attribute__((visibility("default"))) volatile int testapp_spinning;
volatile int testapp_spinning = 0;

namespace {
HINSTANCE Instance;
HWND Probe;
HWND Main;
WNDPROC PrevDesktopProc;
int ExitCode;
int Refusals;
char Mode[16];

void CALLBACK TICK(HWND, UINT, UINT id, DWORD time) {
    SendMessage(Probe, PROBE_TICK, static_cast<WPARAM>(id), static_cast<LPARAM>(time));
}

LRESULT CALLBACK DESKTOPHOOK(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == APP_DESKTOP_PING) {
        SendMessage(Probe, PROBE_HOOKED, wParam, 0);
        return 0x50;
    }
    return CallWindowProc(PrevDesktopProc, hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK APPWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case APP_PING:
            // With a peer window in lParam, ask it something first: it runs our APP_DOUBLE on
            // our thread while we wait.
            if (lParam) {
                return SendMessage(HWND(static_cast<WORD>(lParam)), APP_DOUBLE, wParam,
                                   static_cast<WORD>(hwnd)) +
                       1000;
            }
            return wParam + 1;
        case APP_DOUBLE:
            // With the asker's window in lParam, ask it back while it waits for this answer.
            if (lParam)
                return SendMessage(HWND(static_cast<WORD>(lParam)), APP_PING, wParam, 0) * 2;
            return wParam * 2;
        case APP_ECHO_POST:
            PostMessage(Probe, PROBE_ECHO, wParam, 0);
            return 0;
        case APP_MAKE_WINDOW:
            return static_cast<WORD>(CreateWindow("TestAppWindow", "made", WS_OVERLAPPED, 0, 0, 10,
                                                  10, NULL, NULL, Instance, nullptr));
        case APP_SET_TIMER:
            return SetTimer(NULL, 0, wParam, TICK);
        case APP_KILL_TIMER:
            return KillTimer(NULL, wParam);
        case APP_HOOK_DESKTOP:
            PrevDesktopProc =
                reinterpret_cast<WNDPROC>(GetWindowLong(GetDesktopWindow(), GWL_WNDPROC));
            SetWindowLong(GetDesktopWindow(), GWL_WNDPROC,
                          reinterpret_cast<LONG_PTR>(MakeProcInstance(DESKTOPHOOK, HINSTANCE())));
            return 1;
        case APP_UNHOOK_DESKTOP:
            SetWindowLong(GetDesktopWindow(), GWL_WNDPROC,
                          reinterpret_cast<LONG_PTR>(PrevDesktopProc));
            return 1;
        case APP_QUIT:
            PostQuitMessage(static_cast<INT>(wParam));
            return 0;
        case APP_SPIN:
            testapp_spinning = 1;
            while (!testapp_release) {
            }
            testapp_spinning = 0;
            return 0;
        case APP_IN_SEND:
            if (wParam) return InSendMessage() ? 1 : 0;
            {
                const LRESULT self = SendMessage(hwnd, APP_IN_SEND, 1, 0);
                return (InSendMessage() ? 1 : 0) | (self << 1);
            }
        case APP_EXIT_WINDOWS:
            return ExitWindows(0, 0);
        case WM_TIMER:
            if (wParam == kHangTimer) {
                // "hang": says so in HANG.INI, then holds the session for good.
                KillTimer(hwnd, kHangTimer);
                WritePrivateProfileString("Hang", "Now", "1", "HANG.INI");
                WritePrivateProfileString(NULL, NULL, NULL, "HANG.INI");
                testapp_spinning = 1;
                while (!testapp_release) {
                }
                testapp_spinning = 0;
            }
            return 0;
        case WM_QUERYENDSESSION:
            if (std::strcmp(Mode, "hangquery") == 0) {
                // Asked whether the session may end, holds the session until let go.
                testapp_spinning = 1;
                while (!testapp_release) {
                }
                testapp_spinning = 0;
                return 1;
            }
            SendMessage(Probe, PROBE_QUERY, static_cast<WORD>(hwnd), 0);
            if (Refusals > 0) {
                --Refusals;
                return 0;
            }
            return 1;
        case WM_ENDSESSION:
            SendMessage(Probe, PROBE_ENDSESSION, wParam, static_cast<WORD>(hwnd));
            if (wParam) DestroyWindow(hwnd);
            return 0;
        case WM_TIMECHANGE:
            SendMessage(Probe, PROBE_TIMECHANGE, 0, 0);
            return 0;
        case WM_DESTROY:
            if (hwnd == Main) PostQuitMessage(ExitCode);
            return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace

extern "C" int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine,
                              int) {
    unsigned probe = 0;
    std::sscanf(lpszCmdLine, "%15s %u %d", Mode, &probe, &ExitCode);
    Probe = HWND(probe);
    Instance = hInstance;
    Refusals = std::strcmp(Mode, "refuse") == 0 ? 1 : 0;
    if (!hPrevInstance) {
        WNDCLASS wc{};
        wc.lpfnWndProc = APPWNDPROC;
        wc.hInstance = hInstance;
        wc.lpszClassName = "TestAppWindow";
        wc.lpszMenuName = "NoSuchMenu";
        if (!RegisterClass(&wc)) return 90;
    }
    Main = CreateWindow("TestAppWindow", Mode, WS_OVERLAPPED, 0, 0, 100, 100, NULL, NULL, hInstance,
                        nullptr);
    if (!Main) return 91;
    SendMessage(Probe, PROBE_STARTED, static_cast<WPARAM>(static_cast<WORD>(Main)),
                MAKELPARAM(static_cast<WORD>(hInstance), static_cast<WORD>(hPrevInstance)));
    if (std::strcmp(Mode, "leave") == 0) {
        // Returns with a window, two timers and a hooked desktop left behind.
        SetTimer(Main, 1, 1000, nullptr);
        SetTimer(NULL, 0, 1000, TICK);
        APPWNDPROC(Main, APP_HOOK_DESKTOP, 0, 0);
        return ExitCode;
    }
    if (std::strcmp(Mode, "quit") == 0) PostQuitMessage(ExitCode);
    if (std::strcmp(Mode, "hang") == 0) SetTimer(Main, kHangTimer, 100, nullptr);
    MSG msg;
    if (std::strcmp(Mode, "stubborn") == 0) {
        // Goes on with its loop after the session's WM_QUIT, until the test lets it go.
        while (!testapp_release) {
            if (GetMessage(&msg, NULL, 0, 0)) DispatchMessage(&msg);
        }
        return ExitCode;
    }
    if (std::strcmp(Mode, "peek") == 0) {
        // A loop of WaitMessage and PeekMessage, as modal loops are written.
        for (;;) {
            WaitMessage();
            while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
                DispatchMessage(&msg);
            }
        }
    }
    while (GetMessage(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<int>(msg.wParam);
}
