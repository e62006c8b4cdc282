// Window classes: RegisterClass and the lookup CreateWindow makes.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/session.h"
#include "core/tasks.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/window.h"

namespace w16 {

namespace {
// Class names compare without regard to case. `b` must not be null; find_class rules that out
// before calling.
bool same_name(const std::string& a, LPCSTR b) {
    return strcasecmp(a.c_str(), b) == 0;
}
}  // namespace

// A module's own classes first, then the global ones and the system's.
WindowClass* find_class(Session& session, LPCSTR name, HINSTANCE instance) {
    // A small integer in place of a name is not an address and must not be read as a string.
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    HINSTANCE module = module_of(session, instance);
    auto& classes = session.user().classes;
    for (auto& c : classes) {
        // When the instance gives no module this pass matches nothing. Since it runs first, a
        // module's own class hides a global or system class of the same name.
        if (module && c->module == module && same_name(c->name, name)) return c.get();
    }
    for (auto& c : classes) {
        if ((c->global || !c->module) && same_name(c->name, name)) return c.get();
    }
    return nullptr;
}

void unregister_module_classes(Session& session, HINSTANCE module) {
    auto& classes = session.user().classes;
    auto& windows = session.user().windows;
    // Windows point to their class by address, so freeing one in use would leave them a dangling
    // pointer.
    std::erase_if(classes, [&](const std::unique_ptr<WindowClass>& c) {
        if (c->module != module) return false;
        // A window of another task may still use the class; keep it then.
        return std::none_of(windows.begin(), windows.end(),
                            [&](auto& w) { return w.second->cls == c.get(); });
    });
}

}  // namespace w16

using namespace w16;

BOOL RegisterClass(const WNDCLASS* wc) {
    Entry e;
    if (!e || !wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc ||
        wc->cbClsExtra < 0 || wc->cbWndExtra < 0) {
        return FALSE;
    }
    Session& s = e.session();
    HINSTANCE module = module_of(s, wc->hInstance);
    bool global = (wc->style & CS_GLOBALCLASS) != 0;
    for (auto& c : s.user().classes) {
        // A name is taken within its own module, or among global classes when the new one is
        // global too. A module may therefore register a private "Button" beside the system's.
        if (strcasecmp(c->name.c_str(), wc->lpszClassName) == 0 &&
            (c->module == module || (global && c->global))) {
            return FALSE;
        }
    }
    auto c = std::make_unique<WindowClass>();
    c->name = wc->lpszClassName;
    // Copies the caller's pointers as well; the two string pointers are replaced below, because
    // the caller's memory may not outlast the call.
    c->wc = *wc;
    c->module = module;
    c->global = global;
    if (wc->lpszMenuName && IS_INTRESOURCE(wc->lpszMenuName)) {
        c->menu_is_int = true;
    } else if (wc->lpszMenuName) {
        c->menu_name = wc->lpszMenuName;
    }
    c->wc.lpszClassName = nullptr;  // the copies above are what is kept
    c->wc.lpszMenuName = c->menu_is_int ? wc->lpszMenuName : nullptr;
    s.user().classes.push_back(std::move(c));
    return TRUE;
}

BOOL UnregisterClass(LPCSTR name, HINSTANCE instance) {
    Entry e;
    if (!e) return FALSE;
    WindowClass* c = find_class(e.session(), name, instance);
    // Classes without a module are the system's and cannot be unregistered.
    if (!c || !c->module) return FALSE;
    auto& windows = e.session().user().windows;
    if (std::any_of(windows.begin(), windows.end(), [&](auto& w) { return w.second->cls == c; })) {
        return FALSE;  // Windows refuses while a window of the class exists
    }
    std::erase_if(e.session().user().classes, [&](auto& p) { return p.get() == c; });
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR name, WNDCLASS* out) {
    Entry e;
    if (!e || !out) return FALSE;
    WindowClass* c = find_class(e.session(), name, instance);
    if (!c) return FALSE;
    *out = c->wc;
    // The strings handed out belong to the class record and last as long as the class stays
    // registered. A menu given by number is already in the copied structure.
    out->lpszClassName = c->name.c_str();
    if (!c->menu_is_int) out->lpszMenuName = c->menu_name.empty() ? nullptr : c->menu_name.c_str();
    return TRUE;
}

INT GetClassName(HWND hwnd, LPSTR out, INT max) {
    Entry e;
    if (!e || !out || max <= 0) return 0;
    Window* w = e.session().user().find(hwnd);
    if (!w) return 0;
    // Leaves room for the final zero: "BUTTON" with max = 4 gives "BUT" and returns 3; max = 1
    // gives an empty string and returns 0.
    size_t n = std::min(w->cls->name.size(), static_cast<size_t>(max - 1));
    std::memcpy(out, w->cls->name.data(), n);
    out[n] = 0;
    return static_cast<INT>(n);
}
