// A small program that loads an icon, a cursor and a menu from its own resources, shows the
// menu with TrackPopupMenu on a click (right button: TPM_RIGHTBUTTON; left: TPM_LEFTBUTTON) and
// tells the test's probe window (its command line) what it got.
#include <windows.h>

#include <cstdio>

#include "popupapp.h"
#include "popupapp_ids.h"

namespace {
// Reports to the window whose handle WinMain reads from the command line: first what was loaded,
// then, from the window procedure, commands, ticks and the result of TrackPopupMenu. Probe and
// Menu are set before the window is created, because its message handling uses both.
HWND Probe;
HMENU Menu;

LRESULT CALLBACK POPUPAPPPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDOWN: {
            POINT p{static_cast<INT>(LOWORD(lParam)), static_cast<INT>(HIWORD(lParam))};
            // The click comes in client coordinates and TrackPopupMenu takes screen ones: with the
            // borderless window at 100,100, a click at client 50,50 opens the menu at 150,150.
            ClientToScreen(hwnd, &p);
            UINT flags = msg == WM_RBUTTONDOWN ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON;
            // LoadMenu gives a menu bar, which cannot be tracked; its first submenu is the popup.
            BOOL r = TrackPopupMenu(GetSubMenu(Menu, 0), flags, p.x, p.y, 0, hwnd, nullptr);
            SendMessage(Probe, PROBE_TRACKED, static_cast<WPARAM>(r), 0);
            return 0;
        }
        case WM_COMMAND:
            SendMessage(Probe, PROBE_COMMAND, wParam, lParam);
            return 0;
        case WM_TIMER:
            SendMessage(Probe, PROBE_TICK, wParam, 0);
            return 0;
        case WM_DESTROY:
            // The menu is attached to no window or class, so nothing else would destroy it.
            DestroyMenu(Menu);
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace

extern "C" int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpszCmdLine, int) {
    unsigned probe = 0;
    std::sscanf(lpszCmdLine, "%u", &probe);
    Probe = HWND(probe);
    HICON icon = LoadIcon(hInstance, "AppIcon");
    HCURSOR cursor = LoadCursor(hInstance, "appcursor");
    Menu = LoadMenu(hInstance, "AppMenu");
    // ICON_SHARED needs the second load, under another case, to return the same handle. A full
    // success gives 1 | 2 | 4 | 8 = 15.
    LPARAM loaded = (icon ? LOADED_ICON : 0) | (cursor ? LOADED_CURSOR : 0) |
                    (Menu ? LOADED_MENU : 0) |
                    (icon && LoadIcon(hInstance, "APPICON") == icon ? ICON_SHARED : 0);
    WNDCLASS wc{};
    wc.lpfnWndProc = POPUPAPPPROC;
    wc.hInstance = hInstance;
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "PopupApp";
    if (!RegisterClass(&wc)) return 1;
    HWND w = CreateWindow("PopupApp", "popup", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, NULL,
                          NULL, hInstance, nullptr);
    SetTimer(w, 7, 1000, nullptr);
    SendMessage(Probe, PROBE_STARTED, static_cast<WPARAM>(static_cast<WORD>(w)), loaded);
    MSG msg;
    while (GetMessage(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return 0;
}
