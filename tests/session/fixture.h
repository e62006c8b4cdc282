// A headless session on the virtual clock, bound to the test's thread, with a test window class
// whose procedure the test can steer.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "message_log.h"
#include "core/session.h"
#include "test_session.h"

namespace w16::test {

using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// The procedure of class "TestWindow": the handler first, DefWindowProc for what it leaves.
inline Handler& handler() {
    static Handler h;
    return h;
}

inline LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (handler()) {
        if (auto r = handler()(hwnd, msg, wParam, lParam)) return *r;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class SessionTest : public ::testing::Test {
  protected:
    // A fixture's own changes to the session's options.
    virtual void adjust(SessionOptions&) {}

    void SetUp() override {
        test_.emplace(
            [this](SessionOptions& o) {
                small_desktop(o);
                adjust(o);
            },
            "w16-session-test");
        session().add_program_directory(W16_TEST_PROGRAMS);
        WNDCLASS wc{};
        wc.lpfnWndProc = TestWindowProc;
        wc.lpszClassName = "TestWindow";
        ASSERT_TRUE(RegisterClass(&wc));
        handler() = nullptr;
        ASSERT_TRUE(session().wait_idle());  // the desktop's first paint
    }
    void TearDown() override {
        log_.reset();
        handler() = nullptr;
        test_.reset();
    }

    Session& session() { return test_->session(); }
    MessageLog& log() {
        if (!log_) log_ = std::make_unique<MessageLog>(session());
        return *log_;
    }
    HWND make(DWORD style, RECT r, HWND parent = HWND(), DWORD ex = 0) {
        return CreateWindowEx(ex, "TestWindow", "test", style, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, parent, HMENU(), HINSTANCE(), nullptr);
    }

  private:
    std::optional<TestSession> test_;
    std::unique_ptr<MessageLog> log_;
};

}  // namespace w16::test
