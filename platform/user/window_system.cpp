// Input's view of the window manager: the window tree, procedures and queues of the session.
#include "session/session.h"
#include "session/tasks.h"
#include "user/input.h"
#include "user/input_state.h"
#include "user/state.h"
#include "user/wm.h"

namespace w16 {

namespace {

class SessionWindows final : public WindowSystem {
public:
    explicit SessionWindows(Session& s) : s_(s) {}

    HWND desktop() override { return s_.user().desktop; }
    bool is_window(HWND h) override { return find(h) != nullptr; }
    HWND parent(HWND h) override {
        const Window* w = find(h);
        return w ? w->parent : HWND();
    }
    HWND first_child(HWND h) override {
        const Window* w = find(h);
        return w && !w->children.empty() ? w->children.front() : HWND();
    }
    HWND next_sibling(HWND h) override {
        const Window* w = find(h);
        const Window* p = w ? find(w->parent) : nullptr;
        if (!p) return HWND();
        for (size_t i = 0; i + 1 < p->children.size(); ++i)
            if (p->children[i] == h) return p->children[i + 1];
        return HWND();
    }
    bool is_visible(HWND h) override {
        const Window* w = find(h);
        return w && (w->style & WS_VISIBLE);
    }
    bool is_enabled(HWND h) override {
        const Window* w = find(h);
        return w && !(w->style & WS_DISABLED);
    }
    bool window_rect(HWND h, RECT* rc) override {
        const Window* w = find(h);
        if (!w) return false;
        *rc = to_rect(window_box(s_.user(), *w));
        return true;
    }
    bool client_rect(HWND h, RECT* rc) override {
        const Window* w = find(h);
        if (!w) return false;
        *rc = to_rect(client_box(s_.user(), *w));
        return true;
    }
    DWORD style(HWND h) override {
        const Window* w = find(h);
        return w ? w->style : 0;
    }
    UINT class_style(HWND h) override {
        const Window* w = find(h);
        return w && w->cls ? w->cls->wc.style : 0;
    }
    HCURSOR class_cursor(HWND h) override {
        const Window* w = find(h);
        return w && w->cls ? w->cls->wc.hCursor : HCURSOR();
    }
    LRESULT send(HWND h, UINT m, WPARAM wp, LPARAM lp) override {
        Entry e;
        return w16::send(s_, h, m, wp, lp);
    }
    bool post(const MSG& msg) override {
        Entry e;
        Window* w = find(msg.hwnd);
        if (!w) return false;
        // Input keeps the time and the point of its event, which the queue hands on with it.
        Task& q = w->task ? *w->task : s_.tasks().system;
        if (q.run == TaskRun::ended) return false;
        q.posted.push_back(msg);
        s_.notify();
        return true;
    }

private:
    Window* find(HWND h) const { return s_.user().find(h); }
    static RECT to_rect(const Box& b) {
        return RECT{static_cast<INT>(b.left), static_cast<INT>(b.top), static_cast<INT>(b.right),
                    static_cast<INT>(b.bottom)};
    }
    Session& s_;
};

}  // namespace

std::unique_ptr<WindowSystem> make_session_window_system(Session& session) {
    // The window manager tells input when a window goes, so focus and capture let go of it.
    session.user().destroy_hooks.push_back(
        [](Session& s, HWND h) { input_window_destroyed(s, h); });
    return std::make_unique<SessionWindows>(session);
}

}  // namespace w16
