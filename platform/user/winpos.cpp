// Place, size, z-order and visibility: ShowWindow, SetWindowPos, MoveWindow.
#include <algorithm>

#include "core/session.h"
#include "core/tasks.h"
#include "user/activation.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/window.h"

using namespace w16;

namespace {
// Puts `h` in its parent's z-order after `after` (HWND_TOP: first, HWND_BOTTOM: last).
bool reorder(UserState& user, Window& w, HWND after) {
    Window* p = user.find(w.parent);
    if (!p) return false;
    auto& sib = p->children;
    auto before = sib;
    std::erase(sib, w.handle);
    if (after == HWND_BOTTOM) {
        sib.push_back(w.handle);
    } else {
        auto it = std::find(sib.begin(), sib.end(), after);
        if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST ||
            it == sib.end()) {
            sib.insert(sib.begin(), w.handle);
        } else {
            sib.insert(it + 1, w.handle);
        }
    }
    return sib != before;
}

void invalidate_tree(Session& s, HWND h) {
    UserState& user = s.user();
    Window* w = user.find(h);
    if (!w || !is_visible(user, w)) return;
    if (has_frame(w->style, w->exstyle)) w->frame = true;
    invalidate(
        s, *w,
        Region(Box{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top}),
        true);
    auto kids = w->children;
    for (HWND c : kids) invalidate_tree(s, c);
}
}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND after, INT x, INT y, INT cx, INT cy, UINT flags) {
    Entry e;
    if (!e) return FALSE;
    Session& s = e.session();
    UserState& user = s.user();
    Window* w = user.find(hwnd);
    if (!w || hwnd == user.desktop) return FALSE;
    WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = static_cast<INT>(w->rect.right - w->rect.left);
        wp.cy = static_cast<INT>(w->rect.bottom - w->rect.top);
    }
    // The procedure may change any field of the proposed position before it is applied.
    send(s, hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    w = user.find(hwnd);
    if (!w) return FALSE;
    bool was_visible = is_visible(user, w);
    Region old_area = was_visible ? visible_region(user, *w, false) : Region();
    bool zchanged = false;
    if (!(wp.flags & SWP_NOZORDER)) zchanged = reorder(user, *w, wp.hwndInsertAfter);
    RECT r = w->rect;
    if (!(wp.flags & SWP_NOMOVE)) {
        r.right = static_cast<INT>(wp.x + (r.right - r.left));
        r.bottom = static_cast<INT>(wp.y + (r.bottom - r.top));
        r.left = wp.x;
        r.top = wp.y;
    }
    if (!(wp.flags & SWP_NOSIZE)) {
        r.right = static_cast<INT>(r.left + std::max<INT>(wp.cx, 0));
        r.bottom = static_cast<INT>(r.top + std::max<INT>(wp.cy, 0));
    }
    bool moved = r.left != w->rect.left || r.top != w->rect.top;
    bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
                 (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    if (sized) {
        w->rect = r;
        RECT c = r;
        send(s, hwnd, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&c));
        w = user.find(hwnd);
        if (!w) return FALSE;
        w->client = c;
    } else if (moved) {
        int dx = r.left - w->rect.left, dy = r.top - w->rect.top;
        w->rect = r;
        w->client.left = static_cast<INT>(w->client.left + dx);
        w->client.right = static_cast<INT>(w->client.right + dx);
        w->client.top = static_cast<INT>(w->client.top + dy);
        w->client.bottom = static_cast<INT>(w->client.bottom + dy);
    }
    bool shown = false;
    if ((wp.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
        w->style |= WS_VISIBLE;
        shown = true;
    }
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    bool now_visible = is_visible(user, w);
    if (!(wp.flags & SWP_NOREDRAW)) {
        // No backing stores: what the window uncovers is painted again by the windows beneath,
        // and the window itself paints again wherever it went.
        Region exposed = old_area;
        if (now_visible) exposed.subtract(window_box(user, *w));
        if (now_visible && (moved || sized || shown || zchanged)) invalidate_tree(s, hwnd);
        if (!exposed.empty()) expose(s, exposed, hwnd);
    }
    if (!moved) wp.flags |= SWP_NOMOVE;
    if (!sized) wp.flags |= SWP_NOSIZE;
    wp.x = w->rect.left;
    wp.y = w->rect.top;
    wp.cx = static_cast<INT>(w->rect.right - w->rect.left);
    wp.cy = static_cast<INT>(w->rect.bottom - w->rect.top);
    send(s, hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    // Without SWP_NOACTIVATE a top-level window that is shown and takes input becomes the
    // active one (its activation also brings up the windows it owns).
    w = user.find(hwnd);
    if (w && !(wp.flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && w->parent == user.desktop &&
        !(w->style & (WS_CHILD | WS_DISABLED)) && is_visible(user, w))
        activate_window(hwnd, WA_ACTIVE);
    // The active window hidden hands the activation on: to its owner, else the topmost window.
    if (w && (wp.flags & SWP_HIDEWINDOW) && active_window() == hwnd)
        active_window_going(hwnd, w->owner);
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, INT cmd) {
    Entry e;
    if (!e) return FALSE;
    UserState& user = e.session().user();
    Window* w = user.find(hwnd);
    if (!w || hwnd == user.desktop) return FALSE;
    bool was = (w->style & WS_VISIBLE) != 0;
    bool show = cmd != SW_HIDE;
    // The showing commands that activate the window, before ShowWindow returns; SW_SHOWNA,
    // SW_SHOWNOACTIVATE, SW_SHOWMINNOACTIVE and SW_MINIMIZE leave the activation alone.
    const bool activates = cmd == SW_SHOWNORMAL || cmd == SW_SHOWMINIMIZED ||
                           cmd == SW_SHOWMAXIMIZED || cmd == SW_SHOW || cmd == SW_RESTORE;
    const UINT activation = activates ? 0u : UINT(SWP_NOACTIVATE);
    if (show == was) {
        if (show && activates && !(w->style & (WS_CHILD | WS_DISABLED)) &&
            w->parent == user.desktop)
            activate_window(hwnd, WA_ACTIVE);
        return was ? TRUE : FALSE;
    }
    send(e.session(), hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!user.find(hwnd)) return was ? TRUE : FALSE;
    SetWindowPos(hwnd, HWND(), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | activation |
                     (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    return was ? TRUE : FALSE;
}

void MoveWindow(HWND hwnd, INT x, INT y, INT cx, INT cy, BOOL repaint) {
    SetWindowPos(hwnd, HWND(), x, y, cx, cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace w16 {

void raise_top_level(Session& s, HWND hwnd) {
    UserState& user = s.user();
    Window* w = user.find(hwnd);
    Window* desk = user.find(user.desktop);
    if (!w || !desk || w->parent != user.desktop || !is_visible(user, w)) return;
    // What should stand on top, from the top: the visible windows `hwnd` owns, directly or
    // through another owned window, in their present order, then `hwnd` itself.
    auto owned_by = [&](const Window& o) {
        // The chain is walked no longer than there are windows, so a loop of owners ends too.
        size_t steps = desk->children.size();
        for (Window* up = user.find(o.owner); up && steps--; up = user.find(up->owner)) {
            if (up->handle == hwnd) return true;
        }
        return false;
    };
    std::vector<HWND> wanted;
    for (HWND h : desk->children) {
        Window* o = user.find(h);
        if (o && h != hwnd && is_visible(user, o) && owned_by(*o)) wanted.push_back(h);
    }
    wanted.push_back(hwnd);
    std::vector<HWND> shown;
    for (HWND h : desk->children) {
        if (shown.size() == wanted.size()) break;
        Window* c = user.find(h);
        if (c && is_visible(user, c)) shown.push_back(h);
    }
    if (shown == wanted) return;
    // From the bottom of the wanted order up, each to the top.
    for (auto it = wanted.rbegin(); it != wanted.rend(); ++it)
        SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace w16

void BringWindowToTop(HWND hwnd) {
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
