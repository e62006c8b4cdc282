// TrackPopupMenu: a window per open level of the menu, a modal loop that feeds the mouse and
// the keys to the tracker while other messages (timers, paints, other windows) go on as usual,
// and the command to the owner once the menu has gone from the screen.
#include <memory>

#include "gdi/screen_dc.h"
#include "core/session.h"
#include "core/tasks.h"
#include "user/menu_model.h"
#include "user/menu_popup.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/gdi.h"
#include "w16/input.h"
#include "w16/menu.h"
#include "w16/monitor.h"
#include "w16/paint.h"
#include "w16/resource.h"
#include "w16/window.h"

namespace w16 {

struct PopupTracking {
    std::unique_ptr<PopupTracker> tracker;
    struct Shown {
        HWND hwnd;
        HMENU menu;
        int highlight = -1;
    };
    std::vector<Shown> shown;
};

namespace {

constexpr const char* kPopupClass = "#32768";  // the class Windows gives its popup menus

PopupLayout measure(Session& s, const Menu& m) {
    HDC dc = open_screen_dc(s, nullptr, POINT{0, 0}, Region(Box{0, 0, 1, 1}));
    PopupLayout l = layout_popup(dc, m);
    close_screen_dc(s, dc);
    return l;
}

LRESULT CALLBACK popup_menu_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    PopupTracking* t = s ? s->resources().tracking : nullptr;
    if (msg == WM_PAINT && t) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const auto& levels = t->tracker->levels();
        for (std::size_t i = 0; i < t->shown.size() && i < levels.size(); ++i) {
            const Menu* m = find_menu(*s, levels[i].menu);
            if (t->shown[i].hwnd == hwnd && m)
                draw_popup(dc, *m, levels[i].layout, 0, 0, levels[i].highlight);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND) return 1;  // the paint covers every pixel
    // A menu never takes activation from the window it was opened for.
    if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

bool register_popup_class() {
    WNDCLASS wc{};
    if (GetClassInfo(HINSTANCE(), kPopupClass, &wc)) return true;
    wc.lpfnWndProc = popup_menu_proc;
    wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    wc.lpszClassName = kPopupClass;
    return RegisterClass(&wc);
}

// Makes the windows on the screen match the tracker's levels.
void sync(PopupTracking& t) {
    const auto& levels = t.tracker->levels();
    while (!t.shown.empty() && (t.shown.size() > levels.size() ||
                                t.shown.back().menu != levels[t.shown.size() - 1].menu)) {
        DestroyWindow(t.shown.back().hwnd);
        t.shown.pop_back();
    }
    for (std::size_t i = 0; i < t.shown.size(); ++i) {
        if (t.shown[i].menu != levels[i].menu) break;
        if (t.shown[i].highlight != levels[i].highlight) {
            t.shown[i].highlight = levels[i].highlight;
            InvalidateRect(t.shown[i].hwnd, nullptr, FALSE);
        }
    }
    while (t.shown.size() < levels.size()) {
        const PopupTracker::Level& l = levels[t.shown.size()];
        HWND h = CreateWindowEx(WS_EX_TOPMOST, kPopupClass, "", WS_POPUP, l.origin.x, l.origin.y,
                                static_cast<INT>(l.layout.width), static_cast<INT>(l.layout.height),
                                HWND(), HMENU(), HINSTANCE(), nullptr);
        if (!h) break;
        t.shown.push_back({h, l.menu, l.highlight});
        ShowWindow(h, SW_SHOWNA);
    }
    for (const auto& sh : t.shown) UpdateWindow(sh.hwnd);
}

bool is_mouse(UINT m) {
    return m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK;
}

}  // namespace

}  // namespace w16

using w16::PopupTracker;

BOOL TrackPopupMenu(HMENU menu, UINT flags, INT x, INT y, INT, HWND owner, const RECT*) {
    w16::Entry entry;
    // The modal loop waits for the calling task's messages: a thread of no task has none.
    if (!entry || !entry.task() || !IsWindow(owner)) return FALSE;
    w16::Session& s = entry.session();
    w16::ResourceState& rs = s.resources();
    w16::Menu* m = w16::find_menu(s, menu);
    if (!m || rs.tracking || !w16::register_popup_class()) return FALSE;
    if (m->items.empty()) return TRUE;  // nothing to show, nothing to choose

    w16::PopupTracking t;
    // Kept on the monitor it opens on.
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfo(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST), &mi);
    t.tracker =
        std::make_unique<PopupTracker>(s, menu, POINT{x, y}, flags, mi.rcMonitor, w16::measure);
    POINT pointer{x, y};
    GetCursorPos(&pointer);
    t.tracker->opened_under(pointer);
    rs.tracking = &t;
    w16::sync(t);
    if (t.shown.empty()) {
        rs.tracking = nullptr;
        return FALSE;
    }
    HWND previous_capture = GetCapture();
    SetCapture(t.shown[0].hwnd);
    SetCursor(LoadCursor(HINSTANCE(), IDC_ARROW));  // the arrow over a menu, as in Windows
    bool quit = false;
    WPARAM quit_code = 0;
    while (t.tracker->outcome() == PopupTracker::Outcome::tracking) {
        MSG msg;
        if (!GetMessage(&msg, HWND(), 0, 0)) {
            quit = true;  // the loop that called us ends too
            quit_code = msg.wParam;
            break;
        }
        if (w16::is_mouse(msg.message) && msg.hwnd == t.shown[0].hwnd) {
            POINT p{static_cast<INT>(LOWORD(msg.lParam)), static_cast<INT>(HIWORD(msg.lParam))};
            ClientToScreen(msg.hwnd, &p);
            switch (msg.message) {
                case WM_MOUSEMOVE:
                    t.tracker->mouse_move(p);
                    break;
                case WM_LBUTTONDOWN:
                case WM_LBUTTONDBLCLK:
                    t.tracker->button(false, true, p);
                    break;
                case WM_LBUTTONUP:
                    t.tracker->button(false, false, p);
                    break;
                case WM_RBUTTONDOWN:
                case WM_RBUTTONDBLCLK:
                    t.tracker->button(true, true, p);
                    break;
                case WM_RBUTTONUP:
                    t.tracker->button(true, false, p);
                    break;
                default:
                    break;
            }
        } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            TranslateMessage(&msg);  // its WM_CHAR picks by mnemonic
            if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_MENU)
                t.tracker->key(VK_ESCAPE);
            else
                t.tracker->key(msg.wParam);
        } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
            t.tracker->character(static_cast<BYTE>(msg.wParam));
        } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
            // taken by the menu
        } else {
            DispatchMessage(&msg);
        }
        if (GetCapture() != t.shown[0].hwnd) break;  // someone else took the mouse: cancelled
        if (!w16::find_menu(s, menu)) break;         // the menu was destroyed meanwhile
        w16::sync(t);
    }
    bool chosen = t.tracker->outcome() == PopupTracker::Outcome::chosen;
    UINT command = t.tracker->command();
    if (GetCapture() == t.shown[0].hwnd) ReleaseCapture();
    if (previous_capture && IsWindow(previous_capture)) SetCapture(previous_capture);
    // Close the menu and repaint at once what it covered, so that the command comes to a
    // screen without it.
    RECT covered{};
    for (auto it = t.shown.rbegin(); it != t.shown.rend(); ++it) {
        RECT r;
        GetWindowRect(it->hwnd, &r);
        UnionRect(&covered, &covered, &r);
        DestroyWindow(it->hwnd);
    }
    t.shown.clear();
    rs.tracking = nullptr;
    for (HWND h : w16::all_windows(s.user())) {
        RECT r, both;
        if (!IsWindow(h) || !IsWindowVisible(h)) continue;
        GetWindowRect(h, &r);
        if (IntersectRect(&both, &r, &covered)) UpdateWindow(h);
    }
    if (quit) PostQuitMessage(static_cast<INT>(quit_code));
    if (chosen && IsWindow(owner)) PostMessage(owner, WM_COMMAND, command, 0);
    return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    w16::Entry entry;
    if (!entry || !IsWindow(hwnd)) return NULL;
    w16::Session& s = entry.session();
    auto& menus = s.resources().system_menus;
    auto it = menus.find(static_cast<WORD>(hwnd));
    if (it != menus.end() && !w16::find_menu(s, it->second)) {
        menus.erase(it);
        it = menus.end();
    }
    if (revert) {
        if (it != menus.end()) {
            DestroyMenu(it->second);
            menus.erase(it);
        }
        return NULL;
    }
    if (it != menus.end()) return it->second;
    if (!s.resources().system_menu_hook) {
        // A window's copy goes with the window.
        s.resources().system_menu_hook = true;
        s.user().destroy_hooks.push_back([](w16::Session& session, HWND gone) {
            auto& copies = session.resources().system_menus;
            auto c = copies.find(static_cast<WORD>(gone));
            if (c == copies.end()) return;
            HMENU m = c->second;
            copies.erase(c);
            DestroyMenu(m);
        });
    }
    // The standard system menu, less what the window's frame cannot do.
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    bool boxes = style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    HMENU m = CreatePopupMenu();
    if (!m) return NULL;
    if (boxes) AppendMenu(m, MF_GRAYED, SC_RESTORE, "&Restore");
    AppendMenu(m, 0, SC_MOVE, "&Move");
    if (style & WS_THICKFRAME) AppendMenu(m, 0, SC_SIZE, "&Size");
    if (style & WS_MINIMIZEBOX) AppendMenu(m, 0, SC_MINIMIZE, "Mi&nimize");
    if (style & WS_MAXIMIZEBOX) AppendMenu(m, 0, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, 0, SC_CLOSE, "&Close\tAlt+F4");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, 0, SC_TASKLIST, "S&witch To...\tCtrl+Esc");
    menus[static_cast<WORD>(hwnd)] = m;
    return m;
}
