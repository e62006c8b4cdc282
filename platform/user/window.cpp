// Windows: creation and destruction, the tree, texts, longs and words.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/session.h"
#include "core/tasks.h"
#include "gdi/state.h"
#include "user/activation.h"
#include "user/input.h"
#include "user/nonclient.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/menu.h"
#include "w16/window.h"

namespace w16 {

// The GDI state must exist before this runs, which make_parts ensures by making it first. The
// callback holds a pointer to this object, so the destructor has to take it back.
UserState::UserState(Session& s) : session(s) {
    make_desktop(*this);
    // The desktop's coverage: what the desktop and its child windows draw, not what a window
    // of its own (a dialog, a menu) and its children draw.
    s.gdi().draws_on_desktop = [this](HWND hwnd) {
        // Climbs from the window towards the desktop and stops at the first window without
        // WS_CHILD. A button in a dialog gives false because the dialog is no child; the desktop
        // itself, or a handle that is not found, gives true.
        for (const Window* w = find(hwnd); w && w->handle != desktop; w = find(w->parent)) {
            if (!is_child(*w)) return false;
        }
        return true;
    };
}
UserState::~UserState() {
    session.gdi().draws_on_desktop = nullptr;
}

// Returns null for 0 and for handles no longer in the map. The pointer holds until free_window
// erases the entry, and a window procedure can bring that about, so callers look the handle up
// again after sending a message.
Window* UserState::find(HWND hwnd) const {
    if (!hwnd) return nullptr;
    auto it = windows.find(static_cast<WORD>(hwnd));
    return it == windows.end() ? nullptr : it->second.get();
}

bool is_child(const Window& w) {
    return (w.style & WS_CHILD) != 0;
}

bool is_top_level(const UserState& user, const Window& w) {
    return w.parent == user.desktop;
}

// The window and each of its ancestors, the desktop included, must have WS_VISIBLE. A null window
// counts as visible, so callers check for null themselves.
bool is_visible(const UserState& user, const Window* w) {
    for (; w; w = user.find(w->parent)) {
        if (!(w->style & WS_VISIBLE)) return false;
    }
    return true;
}

// The desktop's client coordinates are the screen's, its area reaching left of and above 0, 0
// when a monitor lies there; so is every top-level window placed.
POINT client_origin(const UserState& user, const Window& w) {
    if (w.handle == user.desktop) return POINT{0, 0};
    int x = w.client.left, y = w.client.top;
    // Each client rectangle is relative to its parent's client area, so the offsets add up: a
    // top-level client area at 100, 120 with a child's at 10, 20 gives 110, 140. The desktop is
    // left out because its client coordinates are already the screen's.
    for (const Window* p = user.find(w.parent); p && p->handle != user.desktop;
         p = user.find(p->parent)) {
        x += p->client.left;
        y += p->client.top;
    }
    return POINT{static_cast<INT>(x), static_cast<INT>(y)};
}

// The window rectangle is relative to the parent's client area, so the parent's origin is added,
// not the window's own. The desktop has no parent and its rectangle is used as it stands.
Box window_box(const UserState& user, const Window& w) {
    int x = 0, y = 0;
    if (const Window* p = user.find(w.parent)) {
        POINT o = client_origin(user, *p);
        x = o.x;
        y = o.y;
    }
    return Box{x + w.rect.left, y + w.rect.top, x + w.rect.right, y + w.rect.bottom};
}

Box client_box(const UserState& user, const Window& w) {
    // The desktop's origin is 0, 0 even when its area begins at, say, -800, so its rectangle must
    // be used directly or the part left of or above zero would be lost.
    if (w.handle == user.desktop)
        return Box{w.client.left, w.client.top, w.client.right, w.client.bottom};
    POINT o = client_origin(user, w);
    return Box{o.x, o.y, o.x + w.client.right - w.client.left,
               o.y + w.client.bottom - w.client.top};
}

namespace {
// Lists a window before its children, and siblings from the top down. The starting handle is
// always the first entry, which EnumChildWindows relies on.
void collect(const UserState& user, HWND h, std::vector<HWND>& out) {
    out.push_back(h);
    if (const Window* w = user.find(h)) {
        for (HWND c : w->children) collect(user, c, out);
    }
}

// Hands out numbers from 0x0100 to 0xFEFF in turn and then begins again, passing over those in
// use. A freed number is therefore not reused until the count comes round to it.
WORD take_window_number(UserState& user) {
    for (;;) {
        WORD n = user.next_window++;
        if (user.next_window >= 0xFF00) user.next_window = 0x0100;
        if (n >= 0x0100 && !user.windows.contains(n)) return n;
    }
}

// Frees a window whose WM_NCDESTROY has been sent, and any window made under it since.
void free_window(Session& s, HWND h) {
    UserState& user = s.user();
    Window* w = user.find(h);
    if (!w) return;
    // A copy, because each child removes itself from this window's list as it is freed.
    auto kids = w->children;
    for (HWND c : kids) free_window(s, c);
    kill_window_timers(s, h);
    // A window's menu goes with it.
    if (!is_child(*w) && w->menu) DestroyMenu(w->menu);
    if (Window* p = user.find(w->parent)) std::erase(p->children, h);
    // Windows that named this one as owner are left without an owner, so that a later window given
    // the same number does not inherit them.
    for (auto& [n, other] : user.windows) {
        if (other->owner == h) other->owner = HWND();
    }
    user.windows.erase(static_cast<WORD>(h));
}

// First half of DestroyWindow: sends WM_DESTROY from the top down and records the order in which
// the windows were reached, for the caller to walk backwards.
void destroy_phase(Session& s, HWND h, std::vector<HWND>& order) {
    Window* w = s.user().find(h);
    if (!w || w->destroying) return;
    // Set before the message goes out, so that a handler calling DestroyWindow on the same window
    // gets TRUE at once instead of starting a second destruction.
    w->destroying = true;
    order.push_back(h);
    kill_window_timers(s, h);
    send(s, h, WM_DESTROY, 0, 0);
    w = s.user().find(h);
    if (!w) return;
    // The children are read after WM_DESTROY has been handled: those the handler destroyed are no
    // longer listed, and those it made are included.
    auto kids = w->children;
    for (HWND c : kids) destroy_phase(s, c, order);
}

}  // namespace

// Follows parents, not owners, and a window is not its own descendant. Unlike IsChild it does not
// stop at windows without WS_CHILD, so top-level windows count as descendants of the desktop.
bool is_descendant(const UserState& user, HWND h, HWND ancestor) {
    for (const Window* w = user.find(h); w; w = user.find(w->parent)) {
        if (w->parent == ancestor) return true;
    }
    return false;
}

bool has_frame(DWORD style, DWORD exstyle) {
    return (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) || has_modal_frame(style, exstyle);
}

// One frame geometry for every window: the one the frame painters draw.
RECT default_client_rect(DWORD style, DWORD exstyle, const RECT& window) {
    return client_rect_for(style, exstyle, window);
}

std::vector<HWND> all_windows(const UserState& user) {
    std::vector<HWND> out;
    collect(user, user.desktop, out);
    return out;
}

// Returns a copy of the list, so callers may destroy windows while they go through it.
std::vector<HWND> top_level_windows(const UserState& user) {
    Window* d = user.find(user.desktop);
    return d ? d->children : std::vector<HWND>{};
}

// Builds the desktop by hand, with no creation messages. It runs inside the constructor of
// UserState, before the session has been given its pointer to that state, so it works on the state
// passed in.
void make_desktop(UserState& user) {
    Session& s = user.session;
    auto c = std::make_unique<WindowClass>();
    c->name = "Desktop";
    c->wc.style = CS_DBLCLKS;
    c->wc.lpfnWndProc = desktop_window_proc;
    WindowClass* cls = c.get();
    user.classes.push_back(std::move(c));
    auto w = std::make_unique<Window>();
    w->handle = HWND(take_window_number(user));
    w->cls = cls;
    w->proc = desktop_window_proc;
    w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    // The whole screen, which begins left of or above 0, 0 when a monitor lies there.
    const MonitorPlace& screen = s.screen_place();
    w->rect = RECT{static_cast<INT>(screen.left), static_cast<INT>(screen.top),
                   static_cast<INT>(screen.right), static_cast<INT>(screen.bottom)};
    w->client = w->rect;
    // The screen starts out unpainted: the desktop paints it first.
    w->update = Region(Box{screen.left, screen.top, screen.right, screen.bottom});
    w->erase = true;
    user.desktop = w->handle;
    // Kept apart from the window's own procedure so that destroy_task_windows can put it back
    // after a task has replaced it.
    user.desktop_proc = desktop_window_proc;
    user.windows.emplace(static_cast<WORD>(w->handle), std::move(w));
}

void destroy_task_windows(Session& s, Task& task) {
    UserState& user = s.user();
    // The desktop stays: its own procedure comes back when the task that hooked it ends.
    if (Window* d = user.find(user.desktop); d && d->task == &task) {
        d->proc = user.desktop_proc;
        d->task = nullptr;
    }
    // The list is made afresh for each victim, since destroying one window can take others with it
    // or run a procedure that makes new ones. Windows already being destroyed are passed over.
    for (;;) {
        HWND victim;
        for (HWND h : all_windows(user)) {
            Window* w = user.find(h);
            if (w && w->task == &task && !w->destroying) {
                victim = h;
                break;
            }
        }
        if (!victim) break;
        DestroyWindow(victim);
        // If DestroyWindow left the window untouched, it is freed here without messages; otherwise
        // the search would find the same victim again and not end.
        if (Window* w = user.find(victim); w && !w->destroying) free_window(s, victim);
    }
}

void destroy_all_windows(Session& s) {
    UserState& user = s.user();
    // The first pass destroys in the normal way, with messages; the second frees whatever
    // top-level windows remain, without sending anything to them.
    for (HWND h : top_level_windows(user)) DestroyWindow(h);
    for (HWND h : top_level_windows(user)) free_window(s, h);
}

}  // namespace w16

using namespace w16;

HWND CreateWindow(LPCSTR cls, LPCSTR name, DWORD style, INT x, INT y, INT cx, INT cy, HWND parent,
                  HMENU menu, HINSTANCE inst, void* param) {
    return CreateWindowEx(0, cls, name, style, x, y, cx, cy, parent, menu, inst, param);
}

// Puts the window into the tree, then sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and
// WM_MOVE, and shows it last. Each message may run a procedure that destroys the window, so it is
// looked up by handle again between the steps and 0 is returned once it has gone.
HWND CreateWindowEx(DWORD exstyle, LPCSTR class_name, LPCSTR name, DWORD style, INT x, INT y,
                    INT cx, INT cy, HWND parent, HMENU menu, HINSTANCE inst, void* param) {
    Entry e;
    if (!e) return HWND();
    Session& s = e.session();
    UserState& user = s.user();
    WindowClass* cls = find_class(s, class_name, inst);
    if (!cls) return HWND();
    Window* p = nullptr;
    if (parent) {
        p = user.find(parent);
        if (!p) return HWND();
    }
    bool child = (style & WS_CHILD) != 0;
    // A child window cannot do without a parent; for other windows the parent is optional and only
    // serves to find the owner.
    if (child && !p) return HWND();
    auto w = std::make_unique<Window>();
    w->handle = HWND(take_window_number(user));
    w->cls = cls;
    if (child) {
        w->parent = parent;
    } else {
        w->parent = user.desktop;
        // An owner is always a top-level window: the owner's own top-level ancestor.
        for (Window* o = p; o; o = user.find(o->parent)) {
            if (o->parent == user.desktop) {
                w->owner = o->handle;
                break;
            }
        }
    }
    if (!child) {
        int sw = s.options().screen_width, sh = s.options().screen_height;
        // CW_USEDEFAULT in x replaces y as well, and in cx replaces cy as well. On a 640 by 480
        // screen the default size is 480 by 360; a child gets zeros instead.
        if (x == CW_USEDEFAULT) {
            x = 32;
            y = 32;
        }
        if (cx == CW_USEDEFAULT) {
            cx = static_cast<INT>(sw * 3 / 4);
            cy = static_cast<INT>(sh * 3 / 4);
        }
    } else {
        if (x == CW_USEDEFAULT) x = y = 0;
        if (cx == CW_USEDEFAULT) cx = cy = 0;
    }
    cx = std::max<INT>(cx, 0);
    cy = std::max<INT>(cy, 0);
    w->proc = cls->wc.lpfnWndProc;
    // WS_VISIBLE is held back until the creation messages are done; ShowWindow at the end makes
    // the window visible.
    w->style = style & ~WS_VISIBLE;
    w->exstyle = exstyle;
    w->rect = RECT{x, y, static_cast<INT>(x + cx), static_cast<INT>(y + cy)};
    // Until WM_NCCALCSIZE has been answered, the client area is the whole window.
    w->client = w->rect;
    if (child) {
        // For a child the menu argument carries its control id, not a menu.
        w->id = static_cast<WORD>(menu);
    } else {
        w->menu = menu;
        // The class menu, when the class names one and the caller gave none; a name that names
        // no menu resource gives a window without a menu.
        if (!menu && !cls->menu_name.empty()) w->menu = LoadMenu(inst, cls->menu_name.c_str());
        // A class menu given by number has no string to copy, so the value is passed on from the
        // class as it was registered.
        if (!menu && cls->menu_is_int) w->menu = LoadMenu(inst, cls->wc.lpszMenuName);
    }
    w->instance = inst;
    // The messages go to the task that makes the window, whichever task its parent belongs to.
    w->task = e.task();
    // These bytes start as zeros, and their number is the bound for the offsets of GetWindowLong,
    // GetWindowWord and their setters.
    w->extra.assign(static_cast<size_t>(cls->wc.cbWndExtra), 0);
    HWND h = w->handle;
    Window* pw = user.find(w->parent);
    pw->children.insert(pw->children.begin(), h);  // a new window goes on top of its siblings
    // The window is in the map and in its parent's list before the first message, so its procedure
    // can already use the handle during WM_NCCREATE.
    user.windows.emplace(static_cast<WORD>(h), std::move(w));

    // The procedure sees the caller's style, with WS_VISIBLE if it was asked for, and the caller's
    // menu rather than one loaded from the class. Position and size are those left after the
    // defaults were filled in.
    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = inst;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = cx;
    cs.cy = cy;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = name;
    cs.lpszClass = class_name;
    cs.dwExStyle = exstyle;
    // Refusing WM_NCCREATE ends the window with WM_NCDESTROY alone. Refusing WM_CREATE with -1
    // goes through DestroyWindow, so WM_DESTROY is sent as well.
    if (!send(s, h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (user.find(h)) {
            send(s, h, WM_NCDESTROY, 0, 0);
            free_window(s, h);
        }
        return HWND();
    }
    Window* wp = user.find(h);
    if (!wp) return HWND();
    // The procedure works on a local copy of the rectangle, which stays valid even if the window
    // is destroyed during the message. What it leaves there becomes the client rectangle.
    RECT r = wp->rect;
    send(s, h, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&r));
    if (Window* again = user.find(h)) again->client = r;
    if (send(s, h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return HWND();
    }
    wp = user.find(h);
    if (!wp || wp->destroying) return HWND();
    // The client width goes in the low word and the height in the high word. WM_MOVE then gives
    // the client corner in the parent's client coordinates.
    send(s, h, WM_SIZE, SIZE_RESTORED,
         MAKELPARAM(wp->client.right - wp->client.left, wp->client.bottom - wp->client.top));
    wp = user.find(h);
    if (!wp) return HWND();
    send(s, h, WM_MOVE, 0, MAKELPARAM(wp->client.left, wp->client.top));
    if ((style & WS_VISIBLE) && user.find(h)) ShowWindow(h, SW_SHOW);
    return user.find(h) ? h : HWND();
}

// Takes owned windows first, then hides the window, passes on the activation, sends WM_DESTROY
// downwards and WM_NCDESTROY upwards. A window already being destroyed gives TRUE with nothing
// done; the desktop is refused.
BOOL DestroyWindow(HWND hwnd) {
    Entry e;
    if (!e) return FALSE;
    Session& s = e.session();
    UserState& user = s.user();
    Window* w = user.find(hwnd);
    if (!w || hwnd == user.desktop) return FALSE;
    if (w->destroying) return TRUE;
    // Windows it owns go first.
    std::vector<HWND> owned;
    // The handles are gathered before any is destroyed, because destroying a window erases entries
    // from the map being walked.
    for (auto& [n, other] : user.windows) {
        if (other->owner == hwnd) owned.push_back(other->handle);
    }
    for (HWND o : owned) DestroyWindow(o);
    w = user.find(hwnd);
    if (!w || w->destroying) return TRUE;
    // Hiding runs while the window and its children are still whole. It can send messages, so the
    // window is looked up once more afterwards.
    if (w->style & WS_VISIBLE) {
        SetWindowPos(hwnd, HWND(), 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        w = user.find(hwnd);
        if (!w || w->destroying) return TRUE;
    }
    // The active window going hands the activation on: to its owner, else the topmost window.
    if (active_window() == hwnd) {
        active_window_going(hwnd, w->owner);
        w = user.find(hwnd);
        if (!w || w->destroying) return TRUE;
    }
    // WM_DESTROY goes to the window and then down to its children; WM_NCDESTROY goes back up in
    // the reverse order, and each window is gone once it has had its WM_NCDESTROY.
    std::vector<HWND> order;
    destroy_phase(s, hwnd, order);
    // For a window with children 2 and 3, WM_DESTROY goes to the window, 2, 3 and WM_NCDESTROY to
    // 3, 2, the window. An entry may already be gone, since free_window also takes the children it
    // finds.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (!user.find(*it)) continue;
        // The input state and the hooks are told while the handle can still be found; after
        // free_window it means nothing.
        input_window_destroyed(s, *it);
        for (auto& hook : user.destroy_hooks) hook(s, *it);
        send(s, *it, WM_NCDESTROY, 0, 0);
        free_window(s, *it);
    }
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    Entry e;
    return e && e.session().user().find(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    Entry e;
    if (!e) return FALSE;
    Window* w = e.session().user().find(hwnd);
    return w && is_visible(e.session().user(), w) ? TRUE : FALSE;
}

// Looks at the window's own WS_DISABLED only; a disabled parent does not change the answer.
BOOL IsWindowEnabled(HWND hwnd) {
    Entry e;
    if (!e) return FALSE;
    Window* w = e.session().user().find(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not whether the call succeeded.
// WM_ENABLE is sent only on a real change, after the style bit is set, so the handler already sees
// the new state.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Entry e;
    if (!e) return FALSE;
    Window* w = e.session().user().find(hwnd);
    if (!w) return FALSE;
    bool was_disabled = (w->style & WS_DISABLED) != 0;
    if (enable && was_disabled) {
        w->style &= ~WS_DISABLED;
        send(e.session(), hwnd, WM_ENABLE, TRUE, 0);
    } else if (!enable && !was_disabled) {
        w->style |= WS_DISABLED;
        send(e.session(), hwnd, WM_ENABLE, FALSE, 0);
    }
    return was_disabled ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Entry e;
    if (!e) return FALSE;
    UserState& user = e.session().user();
    // The climb ends at the first window without WS_CHILD: a button is a child of its dialog, but
    // not of the window that owns the dialog.
    for (Window* w = user.find(hwnd); w && is_child(*w); w = user.find(w->parent)) {
        if (w->parent == parent) return TRUE;
    }
    return FALSE;
}

HWND GetDesktopWindow() {
    Entry e;
    return e ? e.session().user().desktop : HWND();
}

HWND GetParent(HWND hwnd) {
    Entry e;
    if (!e) return HWND();
    Window* w = e.session().user().find(hwnd);
    if (!w) return HWND();
    // For a window without WS_CHILD this is the owner, or 0 if it has none, although its parent in
    // the tree is the desktop.
    return is_child(*w) ? w->parent : w->owner;
}

HWND GetWindow(HWND hwnd, UINT rel) {
    Entry e;
    if (!e) return HWND();
    UserState& user = e.session().user();
    Window* w = user.find(hwnd);
    if (!w) return HWND();
    if (rel == GW_CHILD) return w->children.empty() ? HWND() : w->children.front();
    if (rel == GW_OWNER) return w->owner;
    // The remaining relations need siblings, so the desktop, which has no parent, gets 0.
    Window* p = user.find(w->parent);
    if (!p) return HWND();
    auto& sib = p->children;
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    switch (rel) {
        case GW_HWNDFIRST:
            return sib.front();
        case GW_HWNDLAST:
            return sib.back();
        case GW_HWNDNEXT:
            // The list runs from the top down, so the next window is the one below and the
            // previous one is the one above; past either end the result is 0.
            return it + 1 < sib.end() ? *(it + 1) : HWND();
        case GW_HWNDPREV:
            return it != sib.begin() ? *(it - 1) : HWND();
        default:
            return HWND();
    }
}

HWND FindWindow(LPCSTR cls, LPCSTR title) {
    Entry e;
    if (!e) return HWND();
    UserState& user = e.session().user();
    for (HWND h : top_level_windows(user)) {
        Window* w = user.find(h);
        if (!w) continue;
        if (cls && !IS_INTRESOURCE(cls) && strcasecmp(w->cls->name.c_str(), cls) != 0) continue;
        // The title must match exactly, while the class name above is compared without regard to
        // case. A null title matches any window, an empty one only a window without text.
        if (title && w->text != title) continue;
        return h;
    }
    return HWND();
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    Entry e;
    if (!e || !proc) return FALSE;
    UserState& user = e.session().user();
    // Goes through a copy of the list: windows destroyed by the callback are skipped and windows
    // it makes are not visited. The result is TRUE even when the callback stops the walk.
    for (HWND h : top_level_windows(user)) {
        if (user.find(h) && !proc(h, lParam)) break;
    }
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    Entry e;
    if (!e || !proc) return FALSE;
    UserState& user = e.session().user();
    if (!user.find(parent)) return FALSE;
    std::vector<HWND> all;
    collect(user, parent, all);
    // Starts at 1 because entry 0 is the parent itself. Descendants at each level are visited, not
    // only direct children.
    for (size_t i = 1; i < all.size(); ++i) {
        if (user.find(all[i]) && !proc(all[i], lParam)) break;
    }
    return TRUE;
}

HTASK GetWindowTask(HWND hwnd) {
    Entry e;
    if (!e) return HTASK();
    Window* w = e.session().user().find(hwnd);
    return w && w->task ? w->task->handle : HTASK();
}

void SetWindowText(HWND hwnd, LPCSTR text) {
    Entry e;
    if (!e || !e.session().user().find(hwnd)) return;
    // The text is set by the window's procedure, which may do more than store it: the static
    // control also repaints.
    send(e.session(), hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

INT GetWindowText(HWND hwnd, LPSTR out, INT max) {
    Entry e;
    if (!e || !out || max <= 0) return 0;
    if (!e.session().user().find(hwnd)) {
        out[0] = 0;
        return 0;
    }
    // Cleared beforehand so the caller has an empty string if the procedure writes nothing.
    out[0] = 0;
    return static_cast<INT>(send(e.session(), hwnd, WM_GETTEXT, static_cast<WPARAM>(max),
                                 reinterpret_cast<LPARAM>(out)));
}

INT GetWindowTextLength(HWND hwnd) {
    Entry e;
    if (!e || !e.session().user().find(hwnd)) return 0;
    return static_cast<INT>(send(e.session(), hwnd, WM_GETTEXTLENGTH, 0, 0));
}

LONG_PTR GetWindowLong(HWND hwnd, INT offset) {
    Entry e;
    if (!e) return 0;
    Window* w = e.session().user().find(hwnd);
    if (!w) return 0;
    switch (offset) {
        case GWL_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWL_STYLE:
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->exstyle);
        default:
            break;
    }
    // All 4 bytes must lie within the extra bytes: with 8 of them, offset 4 is accepted and 5 is
    // not. memcpy is used because the offset need not be aligned.
    if (offset < 0 || static_cast<size_t>(offset) + 4 > w->extra.size()) return 0;
    LONG v;
    std::memcpy(&v, w->extra.data() + offset, 4);
    return v;
}

// Returns the earlier value. Zero can mean either that the earlier value was 0 or that nothing was
// changed.
LONG_PTR SetWindowLong(HWND hwnd, INT offset, LONG_PTR value) {
    Entry e;
    if (!e) return 0;
    UserState& user = e.session().user();
    Window* w = user.find(hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (offset) {
        case GWL_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            // A null procedure is refused and the current one stays, since each message needs a
            // procedure to call.
            if (!value) return 0;
            w->proc = reinterpret_cast<WNDPROC>(value);
            // The desktop's messages belong to the task that hooks it, until its own procedure
            // is set back.
            if (hwnd == user.desktop) {
                w->task = w->proc == user.desktop_proc ? nullptr : e.task();
                e.session().notify();
            }
            return old;
        case GWL_STYLE:
            old = static_cast<LONG>(w->style);
            // Only the stored bits change; no message is sent and nothing is repainted here.
            w->style = static_cast<DWORD>(value);
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->exstyle);
            w->exstyle = static_cast<DWORD>(value);
            return old;
        default:
            break;
    }
    if (offset < 0 || static_cast<size_t>(offset) + 4 > w->extra.size()) return 0;
    LONG prev;
    std::memcpy(&prev, w->extra.data() + offset, 4);
    LONG v = static_cast<LONG>(value);
    std::memcpy(w->extra.data() + offset, &v, 4);
    return prev;
}

WORD GetWindowWord(HWND hwnd, INT offset) {
    Entry e;
    if (!e) return 0;
    Window* w = e.session().user().find(hwnd);
    if (!w) return 0;
    switch (offset) {
        case GWW_ID:
            return w->id;
        case GWW_HINSTANCE:
            return static_cast<WORD>(w->instance);
        // Follows the same rule as GetParent. SetWindowWord has no case for it, so the parent
        // cannot be changed that way.
        case GWW_HWNDPARENT:
            return static_cast<WORD>(is_child(*w) ? w->parent : w->owner);
        default:
            break;
    }
    if (offset < 0 || static_cast<size_t>(offset) + 2 > w->extra.size()) return 0;
    WORD v;
    std::memcpy(&v, w->extra.data() + offset, 2);
    return v;
}

WORD SetWindowWord(HWND hwnd, INT offset, WORD value) {
    Entry e;
    if (!e) return 0;
    Window* w = e.session().user().find(hwnd);
    if (!w) return 0;
    WORD old = 0;
    switch (offset) {
        case GWW_ID:
            old = w->id;
            w->id = value;
            return old;
        case GWW_HINSTANCE:
            old = static_cast<WORD>(w->instance);
            w->instance = HINSTANCE(value);
            return old;
        default:
            break;
    }
    if (offset < 0 || static_cast<size_t>(offset) + 2 > w->extra.size()) return 0;
    // The old word is read out before the new one overwrites the same two bytes.
    std::memcpy(&old, w->extra.data() + offset, 2);
    std::memcpy(w->extra.data() + offset, &value, 2);
    return old;
}

// Gives screen coordinates, also for a child. For an unknown window the caller's rectangle is left
// as it was.
void GetWindowRect(HWND hwnd, RECT* rc) {
    Entry e;
    if (!e || !rc) return;
    Window* w = e.session().user().find(hwnd);
    if (!w) return;
    Box b = window_box(e.session().user(), *w);
    *rc = RECT{static_cast<INT>(b.left), static_cast<INT>(b.top), static_cast<INT>(b.right),
               static_cast<INT>(b.bottom)};
}

// The corner is always 0, 0, so right and bottom are the width and height of the client area.
void GetClientRect(HWND hwnd, RECT* rc) {
    Entry e;
    if (!e || !rc) return;
    Window* w = e.session().user().find(hwnd);
    if (!w) return;
    *rc = RECT{0, 0, static_cast<INT>(w->client.right - w->client.left),
               static_cast<INT>(w->client.bottom - w->client.top)};
}
