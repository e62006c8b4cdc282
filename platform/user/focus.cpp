// The focus window: the one window that gets the keyboard.
#include "session/session.h"
#include "user/input_state.h"
#include "w16/constants.h"
#include "w16/input.h"

HWND SetFocus(HWND hwnd) {
    w16::Session* s = w16::current_session();
    if (!s) return HWND();
    w16::InputState& in = w16::input_state(*s);
    w16::WindowSystem& ws = in.windows();
    if (hwnd && !ws.is_window(hwnd)) return HWND();
    HWND old = in.focus && ws.is_window(in.focus) ? in.focus : HWND();
    if (old == hwnd) return old;
    // The focus changes first, then the window that loses it and the one that gets it are told,
    // in that order, each with the other's handle.
    in.focus = hwnd;
    if (old) ws.send(old, WM_KILLFOCUS, WPARAM(WORD(hwnd)), 0);
    if (hwnd && ws.is_window(hwnd) && in.focus == hwnd)
        ws.send(hwnd, WM_SETFOCUS, WPARAM(WORD(old)), 0);
    return old;
}

HWND GetFocus() {
    w16::Session* s = w16::current_session();
    if (!s) return HWND();
    w16::InputState& in = w16::input_state(*s);
    if (in.focus && !in.windows().is_window(in.focus)) in.focus = HWND();
    return in.focus;
}
