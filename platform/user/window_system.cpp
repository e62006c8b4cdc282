// Input's view of the window manager.
#include "user/input_state.h"

namespace w16 {

namespace {

// Until the window tree answers, there are no windows to route input to.
class NoWindows final : public WindowSystem {
  public:
    HWND desktop() override { return HWND(); }
    bool is_window(HWND) override { return false; }
    HWND parent(HWND) override { return HWND(); }
    HWND first_child(HWND) override { return HWND(); }
    HWND next_sibling(HWND) override { return HWND(); }
    bool is_visible(HWND) override { return false; }
    bool is_enabled(HWND) override { return false; }
    bool window_rect(HWND, RECT*) override { return false; }
    bool client_rect(HWND, RECT*) override { return false; }
    DWORD style(HWND) override { return 0; }
    UINT class_style(HWND) override { return 0; }
    HCURSOR class_cursor(HWND) override { return HCURSOR(); }
    LRESULT send(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    bool post(const MSG&) override { return false; }
};

}  // namespace

std::unique_ptr<WindowSystem> make_session_window_system(Session&) {
    return std::make_unique<NoWindows>();
}

}  // namespace w16
