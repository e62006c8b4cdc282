// The mouse: which window gets each mouse message, WM_SETCURSOR before it, double clicks, the
// capture, and the points between windows and the screen.
#include <cstdint>
#include <cstdlib>

#include "core/session.h"
#include "core/tasks.h"
#include "user/input.h"
#include "user/input_state.h"
#include "w16/constants.h"
#include "w16/dialog.h"
#include "w16/input.h"
#include "w16/resource.h"

namespace w16 {

namespace {

constexpr DWORD kDoubleClickTime = 500;
// The second press of a double click lies within a 4 x 4 pixel square centred on the first.
constexpr int kDoubleClickSquare = 4;

bool in_rect(const RECT& rc, POINT pt) {
    return PtInRect(&rc, pt) != FALSE;
}

HWND live(WindowSystem& ws, HWND hwnd) {
    return hwnd && ws.is_window(hwnd) ? hwnd : HWND();
}

LPARAM point_param(POINT pt) {
    return MAKELPARAM(pt.x, pt.y);
}

// The window under a point and its hit-test code.
struct Hit {
    HWND hwnd;
    INT code = HTNOWHERE;
};

// Finds the window that takes the mouse at a screen point among the children of `parent`, top
// down: the deepest visible window there, asked with `ask` what the point is on it (its hit-test
// code). A window that answers HTTRANSPARENT passes the point on to the windows beneath it. A
// disabled child hands the point to its parent, as Windows does (nothing found here, and the
// caller asks the parent); a disabled top-level window takes it, with HTERROR, and is not asked.
template <class Ask>
Hit hit_among(WindowSystem& ws, HWND parent, POINT pt, const Ask& ask) {
    const bool top = parent == ws.desktop();
    for (HWND c = ws.first_child(parent); c; c = ws.next_sibling(c)) {
        RECT rc;
        if (!ws.is_visible(c) || !ws.window_rect(c, &rc) || !in_rect(rc, pt)) continue;
        if (!ws.is_enabled(c)) return top ? Hit{c, HTERROR} : Hit{};
        RECT client;
        if (ws.client_rect(c, &client) && in_rect(client, pt)) {
            Hit inner = hit_among(ws, c, pt, ask);
            if (inner.hwnd) return inner;
        }
        const INT code = ask(c);
        if (code != HTTRANSPARENT) return Hit{c, code};
    }
    return Hit{};
}

template <class Ask>
Hit hit_at(WindowSystem& ws, POINT pt, const Ask& ask) {
    HWND desk = ws.desktop();
    if (!desk) return Hit{};
    Hit h = hit_among(ws, desk, pt, ask);
    if (h.hwnd) return h;
    // The desktop lies under everything and takes what nothing else does.
    const INT code = ask(desk);
    return Hit{desk, code == HTTRANSPARENT ? INT(HTCLIENT) : code};
}

// The hit-test code a window gives a screen point: its answer to WM_NCHITTEST.
INT ask_hit_test(WindowSystem& ws, HWND hwnd, POINT pt) {
    return static_cast<INT>(
        static_cast<std::int16_t>(ws.send(hwnd, WM_NCHITTEST, 0, point_param(pt))));
}

// WindowFromPoint sends no hit tests, except to group boxes, which let the point through to
// the controls they frame (their WM_NCHITTEST answers HTTRANSPARENT): only child windows styled
// as a group box are asked, so no other window sees a hit test it would not have had.
HWND mouse_window_at(WindowSystem& ws, POINT pt) {
    return hit_at(ws, pt,
                  [&](HWND c) -> INT {
                      const DWORD style = ws.style(c);
                      if (!(style & WS_CHILD) || (style & 0x0F) != BS_GROUPBOX) return HTCLIENT;
                      return ask_hit_test(ws, c, pt);
                  })
        .hwnd;
}

UINT key_flags(const InputState& in) {
    UINT f = 0;
    if (in.keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (in.keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (in.keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (in.keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (in.keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

// The MK_ bit of a button message's button; 0 for other messages.
UINT button_bit(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            return MK_LBUTTON;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return MK_RBUTTON;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            return MK_MBUTTON;
        default:
            return 0;
    }
}

// The top-level window a click in `w` activates: its ancestor among the desktop's children. The
// desktop has none, and neither have the desktop's own child windows: they are part of it.
HWND top_level_of(WindowSystem& ws, HWND w) {
    HWND desk = ws.desktop();
    while (w && w != desk && ws.parent(w) != desk) w = ws.parent(w);
    if (!w || w == desk || (ws.style(w) & WS_CHILD)) return HWND();
    return w;
}

// A press in a window whose top-level window is not active asks the window under the pointer
// (WM_MOUSEACTIVATE) whether to activate it and whether the press goes on. Returns true when
// the press is to be swallowed.
bool mouse_activate(WindowSystem& ws, HWND target, INT hit, UINT message) {
    HWND top = top_level_of(ws, target);
    if (!top || top == ws.active() || !ws.is_enabled(top)) return false;
    LRESULT answer = ws.send(target, WM_MOUSEACTIVATE, WPARAM(WORD(top)),
                             MAKELPARAM(static_cast<WORD>(hit), message));
    // Any answer but the two that say no activates, as MA_ACTIVATE does.
    if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT && ws.is_window(top))
        ws.click_activate(top);
    return answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
}

// Sends one mouse message the way the system does: to the capture window in its client
// coordinates, or to the window under the point after WM_SETCURSOR (a press first activates
// the window's top-level window). `message` is a client message (WM_MOUSEMOVE ...
// WM_MBUTTONDBLCLK); outside the client area it becomes the matching non-client message.
void route(InputState& in, UINT message, POINT pt, DWORD time, ClickPairing pairing) {
    WindowSystem& ws = in.windows();
    MSG msg{};
    msg.time = time;
    msg.pt = pt;

    bool is_down =
        message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    bool is_up = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
    if (is_up && (in.eaten_buttons & button_bit(message))) {
        // The release of a swallowed press goes the same way.
        in.eaten_buttons &= ~button_bit(message);
        return;
    }
    if (is_down) in.eaten_buttons &= ~button_bit(message);

    // The capture window gets every mouse message as a client message, and is asked nothing.
    HWND target = live(ws, in.capture);
    if (!target) in.capture = HWND();
    INT hit = HTCLIENT;
    if (!target) {
        // Otherwise the window under the pointer says with its hit-test code what the point is
        // on, and the message goes by that answer.
        Hit h = hit_at(ws, pt, [&](HWND c) { return ask_hit_test(ws, c, pt); });
        target = h.hwnd;
        hit = h.code;
        if (!target || !ws.is_window(target) || !ws.is_enabled(target))
            return;  // a disabled window gets nothing
        bool eat = false;
        if (is_down) {
            eat = mouse_activate(ws, target, hit, message);
            if (!ws.is_window(target)) return;  // activation destroyed it
        }
        ws.send(target, WM_SETCURSOR, WPARAM(WORD(target)),
                MAKELPARAM(static_cast<WORD>(hit), message));
        if (!ws.is_window(target)) return;  // WM_SETCURSOR destroyed it
        // HTERROR: the window refuses the point; it heard of it through WM_SETCURSOR only.
        if (hit == HTERROR) eat = is_down;
        if (hit == HTERROR && !is_down) return;
        if (eat) {
            in.eaten_buttons |= button_bit(message);
            return;
        }
    }

    if (is_down && hit == HTCLIENT) {
        const auto& last = in.last_press;
        bool pair = false;
        if (pairing == ClickPairing::always) {
            pair = true;
        } else if (pairing == ClickPairing::by_time) {
            pair = last.message == message && last.hwnd == target &&
                   time - last.time <= kDoubleClickTime &&
                   std::abs(pt.x - last.pt.x) * 2 <= kDoubleClickSquare &&
                   std::abs(pt.y - last.pt.y) * 2 <= kDoubleClickSquare;
        }
        if (pair && (ws.class_style(target) & CS_DBLCLKS)) {
            message = static_cast<UINT>(message + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN));
            in.last_press = {};
        } else {
            in.last_press = {target, message, time, pt};
        }
    }

    msg.hwnd = target;
    if (hit == HTCLIENT) {
        POINT client{};
        ws.client_origin(target, &client);
        msg.message = message;
        msg.wParam = static_cast<WPARAM>(key_flags(in));
        msg.lParam = point_param(
            POINT{static_cast<INT>(pt.x - client.x), static_cast<INT>(pt.y - client.y)});
    } else {
        msg.message = static_cast<UINT>(message + (WM_NCMOUSEMOVE - WM_MOUSEMOVE));
        msg.wParam = static_cast<WPARAM>(hit);
        msg.lParam = point_param(pt);
    }
    ws.post(msg);
}

UINT button_vkey(MouseButton b) {
    switch (b) {
        case MouseButton::left:
            return VK_LBUTTON;
        case MouseButton::right:
            return VK_RBUTTON;
        case MouseButton::middle:
            return VK_MBUTTON;
    }
    return VK_LBUTTON;
}

UINT button_message(MouseButton b, bool down) {
    switch (b) {
        case MouseButton::left:
            return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case MouseButton::right:
            return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        case MouseButton::middle:
            return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    }
    return WM_LBUTTONDOWN;
}

}  // namespace

void deliver_mouse_move(Session& session, POINT screen, DWORD time) {
    InputState& in = input_state(session);
    SessionBinding bind(session);
    in.cursor_pos = screen;
    route(in, WM_MOUSEMOVE, screen, time, ClickPairing::by_time);
}

void deliver_mouse_button(Session& session, MouseButton button, bool down, POINT screen, DWORD time,
                          ClickPairing pairing) {
    InputState& in = input_state(session);
    SessionBinding bind(session);
    in.cursor_pos = screen;
    UINT vk = button_vkey(button);
    std::uint8_t& async = in.async_keys[vk];
    async = down ? static_cast<std::uint8_t>((async ^ 0x01) | 0x80)
                 : static_cast<std::uint8_t>(async & ~0x80);
    in.keys[vk] = async;
    route(in, button_message(button, down), screen, time, pairing);
}

void forget_last_press(Session& session) {
    input_state(session).last_press = {};
}

void input_window_destroyed(Session& session, HWND hwnd) {
    InputState& in = input_state(session);
    if (in.capture == hwnd) in.capture = HWND();
    if (in.focus == hwnd) in.focus = HWND();
    if (in.last_press.hwnd == hwnd) in.last_press = {};
}

LRESULT default_set_cursor(HWND hwnd, WPARAM wp, LPARAM lp) {
    InputState* in = current_input();
    if (!in) return FALSE;
    WindowSystem& ws = in->windows();
    if (!ws.is_window(hwnd)) return FALSE;
    HWND parent = ws.parent(hwnd);
    if (parent && parent != ws.desktop() && ws.send(parent, WM_SETCURSOR, wp, lp)) return TRUE;
    INT hit = static_cast<INT>(LOWORD(lp));
    const UINT mouse = HIWORD(lp);
    if (hit == HTERROR &&
        (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN)) {
        MessageBeep(0);  // a press where the window takes none
        return FALSE;
    }
    if (hit == HTCLIENT) {
        HCURSOR c = ws.class_cursor(hwnd);
        if (c) {
            SetCursor(c);
            return TRUE;
        }
        return FALSE;
    }
    // Frames and captions show the arrow.
    SetCursor(LoadCursor(HINSTANCE(), IDC_ARROW));
    return FALSE;
}

}  // namespace w16

using w16::current_session;
using w16::input_state;
using w16::InputState;
using w16::WindowSystem;

HWND SetCapture(HWND hwnd) {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    if (!s) return HWND();
    InputState& in = input_state(*s);
    WindowSystem& ws = in.windows();
    HWND previous = w16::live(ws, in.capture);
    if (!hwnd || !ws.is_window(hwnd)) return previous;
    in.capture = hwnd;
    return previous;
}

void ReleaseCapture() {
    w16::Entry entry;
    if (w16::Session* s = entry ? &entry.session() : nullptr) input_state(*s).capture = HWND();
}

HWND GetCapture() {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    if (!s) return HWND();
    InputState& in = input_state(*s);
    return w16::live(in.windows(), in.capture);
}

void GetCursorPos(LPPOINT pt) {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    if (!pt) return;
    *pt = s ? input_state(*s).cursor_pos : POINT{0, 0};
}

void SetCursorPos(INT x, INT y) {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    if (!s) return;
    InputState& in = input_state(*s);
    in.cursor_pos = POINT{x, y};
    if (in.on_cursor_moved) in.on_cursor_moved(in.cursor_pos);
}

UINT GetDoubleClickTime() {
    return w16::kDoubleClickTime;
}

void ClientToScreen(HWND hwnd, LPPOINT pt) {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    POINT client;
    if (!s || !pt || !input_state(*s).windows().client_origin(hwnd, &client)) return;
    pt->x = static_cast<INT>(pt->x + client.x);
    pt->y = static_cast<INT>(pt->y + client.y);
}

void ScreenToClient(HWND hwnd, LPPOINT pt) {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    POINT client;
    if (!s || !pt || !input_state(*s).windows().client_origin(hwnd, &client)) return;
    pt->x = static_cast<INT>(pt->x - client.x);
    pt->y = static_cast<INT>(pt->y - client.y);
}

HWND WindowFromPoint(POINT screen) {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    if (!s) return HWND();
    return w16::mouse_window_at(input_state(*s).windows(), screen);
}

HWND ChildWindowFromPoint(HWND parent, POINT client) {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    if (!s) return HWND();
    WindowSystem& ws = input_state(*s).windows();
    RECT outer;
    POINT inner;
    if (!ws.is_window(parent) || !ws.window_rect(parent, &outer) ||
        !ws.client_origin(parent, &inner))
        return HWND();
    POINT pt{static_cast<INT>(client.x + inner.x), static_cast<INT>(client.y + inner.y)};
    if (!w16::in_rect(outer, pt)) return HWND();
    // Every child counts here, hidden and disabled ones too.
    for (HWND c = ws.first_child(parent); c; c = ws.next_sibling(c)) {
        RECT rc;
        if (ws.window_rect(c, &rc) && w16::in_rect(rc, pt)) return c;
    }
    return parent;
}
