// The painting model: update regions, visible regions, WM_PAINT, BeginPaint, DCs of windows.
//
// Everything is drawn straight into one screen framebuffer, as on a real display: there are no
// backing stores, so a window paints whatever part of it is uncovered, and a DC of a window is
// clipped to the part of the screen where the window shows.
#include "gdi/screen_dc.h"
#include "core/session.h"
#include "core/tasks.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/paint.h"
#include "w16/window.h"

namespace w16 {

namespace {
bool transparent(const Window& w) {
    return (w.exstyle & WS_EX_TRANSPARENT) != 0;
}

// Top-level windows always clip each other; a child clips its siblings with WS_CLIPSIBLINGS.
bool clips_siblings(const UserState& user, const Window& w) {
    return (w.style & WS_CLIPSIBLINGS) || (is_top_level(user, w) && !is_child(w));
}

// The desktop never paints over the windows on it.
bool clips_children(const UserState& user, const Window& w) {
    return (w.style & WS_CLIPCHILDREN) || w.handle == user.desktop;
}

// The client area in client coordinates (the desktop's are the screen's).
Box client_local(const UserState& user, const Window& w) {
    const Box b = client_box(user, w);
    const POINT o = client_origin(user, w);
    return Box{b.left - o.x, b.top - o.y, b.right - o.x, b.bottom - o.y};
}
}  // namespace

// A WS_EX_TRANSPARENT window takes nothing out of anyone's region: its parent and siblings
// paint through it.
Region visible_region(const UserState& user, const Window& w, bool client_only) {
    if (!is_visible(user, &w)) return Region();
    Region r(client_only ? client_box(user, w) : window_box(user, w));
    for (const Window* a = &w; a->parent;) {
        const Window* p = user.find(a->parent);
        if (!p) break;
        r.intersect(client_box(user, *p));
        if (clips_siblings(user, *a)) {
            for (HWND h : p->children) {
                if (h == a->handle) break;
                const Window* sib = user.find(h);
                if (sib && (sib->style & WS_VISIBLE) && !transparent(*sib)) {
                    r.subtract(window_box(user, *sib));
                }
            }
        }
        a = p;
    }
    if (client_only && clips_children(user, w)) {
        for (HWND h : w.children) {
            const Window* c = user.find(h);
            if (c && (c->style & WS_VISIBLE) && !transparent(*c)) r.subtract(window_box(user, *c));
        }
    }
    return r;
}

void invalidate(Session& s, Window& w, const Region& area, bool erase) {
    UserState& user = s.user();
    if (!is_visible(user, &w)) return;
    Region r = area;
    r.intersect(client_local(user, w));
    if (r.empty()) return;
    w.update.unite(r);
    if (erase) w.erase = true;
    // A parent that paints over its children (no WS_CLIPCHILDREN), or through a transparent
    // child, paints over that child too, so the child paints again afterwards.
    const Box reach = r.bounds();
    for (HWND h : w.children) {
        Window* c = user.find(h);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        if (clips_children(user, w) && !transparent(*c)) continue;
        // A child whose client lies elsewhere gets nothing.
        if (c->client.left >= reach.right || c->client.right <= reach.left ||
            c->client.top >= reach.bottom || c->client.bottom <= reach.top)
            continue;
        Region part = r;
        part.offset(-c->client.left, -c->client.top);
        invalidate(s, *c, part, erase);
    }
    s.notify();
}

void expose(Session& s, const Region& exposed, HWND except) {
    UserState& user = s.user();
    for (HWND h : all_windows(user)) {
        Window* w = user.find(h);
        if (!w || !is_visible(user, w)) continue;
        if (except && (h == except || is_descendant(user, h, except))) continue;
        if (has_frame(w->style, w->exstyle)) {
            Region outer = visible_region(user, *w, false);
            outer.intersect(exposed);
            outer.subtract(client_box(user, *w));
            if (!outer.empty()) w->frame = true;
        }
        Region v = visible_region(user, *w, true);
        v.intersect(exposed);
        if (v.empty()) continue;
        POINT o = client_origin(user, *w);
        v.offset(-o.x, -o.y);
        w->update.unite(v);
        w->erase = true;
    }
    s.notify();
}

bool paint_pending(const UserState& user, const Window& w) {
    return (!w.update.empty() || w.frame) && is_visible(user, &w);
}

// Transparent windows come last, so that they paint after what shows through them.
HWND next_paint(Session& s, Task* task, HWND filter) {
    UserState& user = s.user();
    auto order = all_windows(user);
    for (int pass = 0; pass < 2; ++pass) {
        for (HWND h : order) {
            Window* w = user.find(h);
            if (!w || w->task != task || (filter && h != filter)) continue;
            if (transparent(*w) != (pass == 1)) continue;
            if (paint_pending(user, *w)) return h;
        }
    }
    return HWND();
}

}  // namespace w16

using namespace w16;

void InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
    Entry e;
    if (!e) return;
    UserState& user = e.session().user();
    if (!hwnd) {
        for (HWND h : all_windows(user)) {
            if (Window* w = user.find(h))
                invalidate(e.session(), *w, Region(client_local(e.session().user(), *w)), erase);
        }
        return;
    }
    Window* w = user.find(hwnd);
    if (!w) return;
    invalidate(e.session(), *w, rc ? Region(*rc) : Region(client_local(e.session().user(), *w)),
               erase);
}

void ValidateRect(HWND hwnd, const RECT* rc) {
    Entry e;
    if (!e) return;
    Window* w = e.session().user().find(hwnd);
    if (!w) return;
    if (rc) {
        w->update.subtract(Region(*rc));
    } else {
        w->update.clear();
    }
    if (w->update.empty()) w->erase = false;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rc, BOOL erase) {
    Entry e;
    if (!e) return FALSE;
    Session& s = e.session();
    UserState& user = s.user();
    Window* w = user.find(hwnd);
    if (!w) {
        if (rc) *rc = RECT{};
        return FALSE;
    }
    Box b = w->update.bounds();
    bool pending = !w->update.empty();
    if (rc) {
        *rc = pending ? RECT{static_cast<INT>(b.left), static_cast<INT>(b.top),
                             static_cast<INT>(b.right), static_cast<INT>(b.bottom)}
                      : RECT{};
    }
    if (erase && pending && w->erase && is_visible(user, w)) {
        POINT o = client_origin(user, *w);
        Region clip = w->update;
        clip.offset(o.x, o.y);
        clip.intersect(visible_region(user, *w, true));
        w->erase = false;
        HDC hdc = open_screen_dc(s, hwnd, o, clip);
        ++user.beginpaint_depth;
        LRESULT r = send(s, hwnd, WM_ERASEBKGND, static_cast<WPARAM>(static_cast<WORD>(hdc)), 0);
        --user.beginpaint_depth;
        close_screen_dc(s, hdc);
        if (Window* again = user.find(hwnd)) again->erase_failed = r == 0;
    }
    return pending ? TRUE : FALSE;
}

void UpdateWindow(HWND hwnd) {
    Entry e;
    if (!e) return;
    Window* w = e.session().user().find(hwnd);
    if (w && paint_pending(e.session().user(), *w)) send(e.session(), hwnd, WM_PAINT, 0, 0);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Entry e;
    if (!e || !ps) return HDC();
    Session& s = e.session();
    UserState& user = s.user();
    Window* w = user.find(hwnd);
    if (!w) return HDC();
    if (w->frame) {
        // The frame first, as Windows does before the client area is erased and painted.
        w->frame = false;
        send(s, hwnd, WM_NCPAINT, 0, 0);
        w = user.find(hwnd);
        if (!w) return HDC();
    }
    POINT o = client_origin(user, *w);
    Region clip = w->update;
    clip.offset(o.x, o.y);
    clip.intersect(visible_region(user, *w, true));
    Region area = w->update;
    area.intersect(client_local(e.session().user(), *w));
    Box b = area.bounds();
    bool erase = w->erase;
    bool failed = w->erase_failed;
    w->update.clear();
    w->erase = false;
    w->erase_failed = false;
    HDC hdc = open_screen_dc(s, hwnd, o, clip);
    *ps = PAINTSTRUCT{};
    ps->hdc = hdc;
    if (!area.empty()) {
        ps->rcPaint = RECT{static_cast<INT>(b.left), static_cast<INT>(b.top),
                           static_cast<INT>(b.right), static_cast<INT>(b.bottom)};
    }
    if (erase) {
        ++user.beginpaint_depth;
        LRESULT r = send(s, hwnd, WM_ERASEBKGND, static_cast<WPARAM>(static_cast<WORD>(hdc)), 0);
        --user.beginpaint_depth;
        ps->fErase = r == 0 ? TRUE : FALSE;  // TRUE: the background is still to be erased
    } else {
        ps->fErase = failed ? TRUE : FALSE;
    }
    return hdc;
}

void EndPaint(HWND, const PAINTSTRUCT* ps) {
    Entry e;
    if (!e || !ps || !ps->hdc) return;
    close_screen_dc(e.session(), ps->hdc);
}

HDC GetDC(HWND hwnd) {
    Entry e;
    if (!e) return HDC();
    Session& s = e.session();
    if (!hwnd) {
        const MonitorPlace& p = s.screen_place();
        return open_screen_dc(s, HWND(), POINT{0, 0},
                              Region(Box{p.left, p.top, p.right, p.bottom}));
    }
    Window* w = s.user().find(hwnd);
    if (!w) return HDC();
    return open_screen_dc(s, hwnd, client_origin(s.user(), *w), visible_region(s.user(), *w, true));
}

HDC GetWindowDC(HWND hwnd) {
    Entry e;
    if (!e) return HDC();
    Session& s = e.session();
    Window* w = s.user().find(hwnd);
    if (!w) return HDC();
    Box b = window_box(s.user(), *w);
    return open_screen_dc(s, hwnd, POINT{static_cast<INT>(b.left), static_cast<INT>(b.top)},
                          visible_region(s.user(), *w, false));
}

INT ReleaseDC(HWND, HDC hdc) {
    Entry e;
    if (!e || !hdc) return 0;
    return close_screen_dc(e.session(), hdc) ? 1 : 0;
}
