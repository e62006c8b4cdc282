// Input's view of the window manager: the window tree as input routing reads it.
#include "core/session.h"
#include "core/tasks.h"
#include "user/input_state.h"
#include "user/activation.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"

namespace w16 {

namespace {

// Answers input routing's questions about the window tree by looking handles up in the session's
// user state and passing actions on to the window manager. Nothing is cached, so each query reads
// the tree as it stands at that moment. The lookups, send and post first construct an Entry, which
// enters the session, before they touch that state. A handle that is not found yields a null
// handle, zero or false.
class SessionWindows final : public WindowSystem {
  public:
    explicit SessionWindows(Session& s) : s_(s) {}
    HWND desktop() override { return s_.user().desktop; }
    bool is_window(HWND h) override {
        Entry e;
        return s_.user().find(h) != nullptr;
    }
    HWND parent(HWND h) override {
        Entry e;
        Window* w = s_.user().find(h);
        return w ? w->parent : HWND();
    }
    HWND first_child(HWND h) override {
        Entry e;
        Window* w = s_.user().find(h);
        return w && !w->children.empty() ? w->children.front() : HWND();
    }
    // Siblings are ordered from the top, so this gives the window just below: with children A, B,
    // C, B gives C and C gives null.
    HWND next_sibling(HWND h) override {
        Entry e;
        Window* w = s_.user().find(h);
        Window* p = w ? s_.user().find(w->parent) : nullptr;
        if (!p) return HWND();
        auto& sib = p->children;
        // Writing the bound as i + 1 keeps an empty list from wrapping the unsigned size.
        for (size_t i = 0; i + 1 < sib.size(); ++i) {
            if (sib[i] == h) return sib[i + 1];
        }
        return HWND();
    }
    // Tests the window's own style bit only, unlike w16::is_visible, which also requires visible
    // ancestors.
    bool is_visible(HWND h) override { return style(h) & WS_VISIBLE; }
    bool is_enabled(HWND h) override {
        Entry e;
        Window* w = s_.user().find(h);
        return w && !(w->style & WS_DISABLED);
    }
    bool window_rect(HWND h, RECT* rc) override { return rect(h, rc, false); }
    bool client_rect(HWND h, RECT* rc) override { return rect(h, rc, true); }
    bool client_origin(HWND h, POINT* pt) override {
        Entry e;
        Window* w = s_.user().find(h);
        if (!w || !pt) return false;
        *pt = w16::client_origin(s_.user(), *w);
        return true;
    }
    DWORD style(HWND h) override {
        Entry e;
        Window* w = s_.user().find(h);
        return w ? w->style : 0;
    }
    UINT class_style(HWND h) override {
        Entry e;
        Window* w = s_.user().find(h);
        return w && w->cls ? w->cls->wc.style : 0;
    }
    HCURSOR class_cursor(HWND h) override {
        Entry e;
        Window* w = s_.user().find(h);
        return w && w->cls ? w->cls->wc.hCursor : HCURSOR();
    }
    LRESULT send(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
        // The qualified name below is needed, since a plain send would find this member instead.
        Entry e;
        return w16::send(s_, h, msg, wp, lp);
    }
    bool post(const MSG& msg) override {
        Entry e;
        return post_message_as_is(s_, msg);
    }
    HWND active() override { return active_window(); }
    void click_activate(HWND top) override { activate_window(top, WA_CLICKACTIVE); }

  private:
    bool rect(HWND h, RECT* rc, bool client) {
        Entry e;
        Window* w = s_.user().find(h);
        // On failure the caller's rectangle is left untouched.
        if (!w || !rc) return false;
        Box b = client ? client_box(s_.user(), *w) : window_box(s_.user(), *w);
        *rc = RECT{static_cast<INT>(b.left), static_cast<INT>(b.top), static_cast<INT>(b.right),
                   static_cast<INT>(b.bottom)};
        return true;
    }
    // Held by reference, so the session must outlive this object.
    Session& s_;
};

}  // namespace

std::unique_ptr<WindowSystem> make_session_window_system(Session& session) {
    return std::make_unique<SessionWindows>(session);
}

}  // namespace w16
