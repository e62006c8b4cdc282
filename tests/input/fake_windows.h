// A small window tree for input tests: windows with rectangles, z-order, styles and a class
// style, and a record of every message input sends or posts to them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/session.h"
#include "user/input_state.h"
#include "windows.h"

namespace w16::test {

struct Record {
    HWND hwnd;
    UINT message;
    WPARAM wp;
    LPARAM lp;
    bool posted;
    friend bool operator==(const Record&, const Record&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << (r.posted ? "post " : "send ") << "hwnd " << WORD(r.hwnd) << " msg 0x" << std::hex
              << r.message << " wp 0x" << r.wp << " lp 0x" << r.lp << std::dec;
}

class FakeWindows final : public WindowSystem {
  public:
    struct Win {
        HWND parent;
        RECT rect;    // window rectangle, screen
        RECT client;  // client rectangle, screen
        DWORD style = WS_VISIBLE;
        UINT class_style = 0;
        HCURSOR cursor;
        std::vector<HWND> children;  // topmost first
    };

    FakeWindows() {
        wins_[1] =
            Win{HWND(), {0, 0, 640, 480}, {0, 0, 640, 480}, WS_VISIBLE, CS_DBLCLKS, HCURSOR(), {}};
    }

    // A new window on top of its siblings; `client` defaults to the whole window.
    HWND add(HWND parent, RECT rect, DWORD style = WS_VISIBLE, UINT class_style = 0) {
        HWND h(next_++);
        wins_[WORD(h)] = Win{parent, rect, rect, style, class_style, HCURSOR(), {}};
        auto& kids = wins_[WORD(parent)].children;
        kids.insert(kids.begin(), h);
        return h;
    }
    Win& win(HWND h) { return wins_.at(WORD(h)); }
    void destroy(HWND h) {
        auto& kids = wins_[WORD(win(h).parent)].children;
        std::erase(kids, h);
        wins_.erase(WORD(h));
    }

    std::vector<Record> log;
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> on_send;  // answers sent messages
    // Answers WM_NCHITTEST (logged like any sent message); by default as DefWindowProc does for
    // these frames: the client area, the caption above it, the border around.
    std::function<INT(HWND, POINT)> on_hit_test;
    INT default_hit_test(HWND h, POINT p) {
        const Win& w = win(h);
        auto in = [&](const RECT& r) { return PtInRect(&r, p) != FALSE; };
        if (!in(w.rect)) return HTNOWHERE;
        if (in(w.client)) return HTCLIENT;
        return (w.style & WS_CAPTION) == WS_CAPTION && p.y < w.client.top ? HTCAPTION : HTBORDER;
    }

    HWND desktop() override { return HWND(1); }
    bool is_window(HWND h) override { return h && wins_.count(WORD(h)); }
    HWND parent(HWND h) override { return is_window(h) ? win(h).parent : HWND(); }
    HWND first_child(HWND h) override {
        return is_window(h) && !win(h).children.empty() ? win(h).children.front() : HWND();
    }
    HWND next_sibling(HWND h) override {
        if (!is_window(h) || !win(h).parent) return HWND();
        auto& kids = win(win(h).parent).children;
        for (size_t i = 0; i + 1 < kids.size(); ++i)
            if (kids[i] == h) return kids[i + 1];
        return HWND();
    }
    bool is_visible(HWND h) override { return is_window(h) && (win(h).style & WS_VISIBLE); }
    bool is_enabled(HWND h) override { return is_window(h) && !(win(h).style & WS_DISABLED); }
    bool window_rect(HWND h, RECT* rc) override {
        if (!is_window(h)) return false;
        *rc = win(h).rect;
        return true;
    }
    bool client_rect(HWND h, RECT* rc) override {
        if (!is_window(h)) return false;
        *rc = win(h).client;
        return true;
    }
    DWORD style(HWND h) override { return is_window(h) ? win(h).style : 0; }
    UINT class_style(HWND h) override { return is_window(h) ? win(h).class_style : 0; }
    HCURSOR class_cursor(HWND h) override { return is_window(h) ? win(h).cursor : HCURSOR(); }
    LRESULT send(HWND h, UINT m, WPARAM wp, LPARAM lp) override {
        log.push_back({h, m, wp, lp, false});
        if (m == WM_NCHITTEST && is_window(h)) {
            POINT p{static_cast<INT>(LOWORD(lp)), static_cast<INT>(HIWORD(lp))};
            return static_cast<LRESULT>(on_hit_test ? on_hit_test(h, p) : default_hit_test(h, p));
        }
        return on_send ? on_send(h, m, wp, lp) : 0;
    }
    bool post(const MSG& m) override {
        if (!is_window(m.hwnd)) return false;
        log.push_back({m.hwnd, m.message, m.wParam, m.lParam, true});
        posted_time.push_back(m.time);
        return true;
    }
    std::vector<DWORD> posted_time;
    // Activation: the active window, and a click's activation logged as the WM_ACTIVATE the
    // session would send.
    HWND active_window;
    HWND active() override { return is_window(active_window) ? active_window : HWND(); }
    void click_activate(HWND top) override {
        active_window = top;
        log.push_back({top, WM_ACTIVATE, WA_CLICKACTIVE, 0, false});
    }

  private:
    std::map<WORD, Win> wins_;
    WORD next_ = 2;
};

// A headless session whose input sees a FakeWindows tree.
struct InputFixture {
    static SessionOptions options() {
        SessionOptions o;
        o.headless = true;
        o.log_to_stderr = false;
        return o;
    }
    Session session{options()};
    SessionBinding bind{session};
    FakeWindows* windows;

    InputFixture() {
        auto w = std::make_unique<FakeWindows>();
        windows = w.get();
        input_state(session).set_windows(std::move(w));
    }
    std::vector<Record> take() { return std::exchange(windows->log, {}); }
    // The same without the WM_NCHITTEST rows, where a test looks at what follows them.
    std::vector<Record> take_without_hit_tests() {
        std::vector<Record> out;
        for (const Record& r : take())
            if (r.message != WM_NCHITTEST) out.push_back(r);
        return out;
    }
};

}  // namespace w16::test
