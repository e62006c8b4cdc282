// Activation and focus. The focus changes first and then the window that loses it and the one
// that gets it are told, each with the other's handle; activation tells the window going first,
// then raises the new one with the windows it owns and tells it.
#include "user/activation.h"

#include "core/session.h"
#include "core/tasks.h"
#include "user/input.h"
#include "user/input_state.h"
#include "user/nonclient.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/input.h"
#include "w16/window.h"

namespace w16 {

HWND active_window() {
    InputState* in = current_input();
    if (!in || !IsWindow(in->active)) return HWND();
    return in->active;
}

HWND activate_window(HWND hwnd, WORD how) {
    InputState* in = current_input();
    if (!in) return HWND();
    HWND old = active_window();
    // Only top-level windows take activation, and never the desktop.
    if (hwnd && (!IsWindow(hwnd) || hwnd == GetDesktopWindow() ||
                 (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)))
        return old;
    if (hwnd == old) return old;
    in->active = hwnd;
    // Each repaints its caption as it is told (WM_NCACTIVATE, which DefWindowProc draws).
    if (old) {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        if (IsWindow(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(WORD(hwnd), 0));
    }
    if (hwnd && IsWindow(hwnd) && in->active == hwnd) {
        {
            Entry e;
            if (e) raise_top_level(e.session(), hwnd);
        }
        if (IsWindow(hwnd) && in->active == hwnd) SendMessage(hwnd, WM_NCACTIVATE, TRUE, 0);
        if (IsWindow(hwnd) && in->active == hwnd)
            SendMessage(hwnd, WM_ACTIVATE, how, MAKELPARAM(WORD(old), 0));
    }
    return old;
}

namespace {

// A top-level window that is shown and takes input (never the desktop, nor its child windows).
bool takes_activation(HWND h, HWND going) {
    return h && h != going && h != GetDesktopWindow() && IsWindow(h) && IsWindowVisible(h) &&
           IsWindowEnabled(h) && !(GetWindowLong(h, GWL_STYLE) & WS_CHILD);
}

}  // namespace

void active_window_going(HWND hwnd, HWND next) {
    InputState* in = current_input();
    if (!in || in->active != hwnd) return;
    // The owner when it can take it, else the topmost top-level window that can; the window
    // going is told it is no longer active either way.
    if (!takes_activation(next, hwnd)) {
        next = HWND();
        for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
            if (takes_activation(h, hwnd)) {
                next = h;
                break;
            }
        }
    }
    activate_window(next, WA_ACTIVE);
}

}  // namespace w16

using namespace w16;

HWND GetActiveWindow() {
    w16::Entry entered;
    if (!entered) return HWND();
    return active_window();
}

HWND SetActiveWindow(HWND hwnd) {
    w16::Entry entered;
    if (!entered) return HWND();
    return activate_window(hwnd, WA_ACTIVE);
}

HWND SetFocus(HWND hwnd) {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    if (!s) return HWND();
    InputState& in = input_state(*s);
    WindowSystem& ws = in.windows();
    if (hwnd && !ws.is_window(hwnd)) return HWND();
    HWND old = in.focus && ws.is_window(in.focus) ? in.focus : HWND();
    if (old == hwnd) return old;
    in.focus = hwnd;
    if (old) ws.send(old, WM_KILLFOCUS, WPARAM(WORD(hwnd)), 0);
    if (hwnd && ws.is_window(hwnd) && in.focus == hwnd)
        ws.send(hwnd, WM_SETFOCUS, WPARAM(WORD(old)), 0);
    return old;
}

HWND GetFocus() {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    if (!s) return HWND();
    InputState& in = input_state(*s);
    if (in.focus && !in.windows().is_window(in.focus)) in.focus = HWND();
    return in.focus;
}
