// The part of the session that input keeps: the pointer, the keys, focus, capture, the cursor,
// and what the window manager answers about windows under the pointer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "w16/types.h"

namespace w16 {

class Session;

// What input routing asks of the window manager. The session gives its own (window_system.cpp);
// a test may install another with InputState::set_windows.
class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    virtual HWND desktop() = 0;
    virtual bool is_window(HWND hwnd) = 0;
    virtual HWND parent(HWND hwnd) = 0;        // 0 for the desktop and for windows without one
    virtual HWND first_child(HWND hwnd) = 0;   // the topmost child
    virtual HWND next_sibling(HWND hwnd) = 0;  // the next one below in the z-order
    virtual bool is_visible(HWND hwnd) = 0;    // its own WS_VISIBLE, not its parents'
    virtual bool is_enabled(HWND hwnd) = 0;
    virtual bool window_rect(HWND hwnd, RECT* rc) = 0;  // screen coordinates
    virtual bool client_rect(HWND hwnd, RECT* rc) = 0;  // screen coordinates
    // The screen point of the client area's (0, 0): its top left, but for the desktop, whose
    // client coordinates are the screen's.
    virtual bool client_origin(HWND hwnd, POINT* pt) {
        RECT rc;
        if (!client_rect(hwnd, &rc)) return false;
        *pt = POINT{rc.left, rc.top};
        return true;
    }
    virtual DWORD style(HWND hwnd) = 0;
    virtual UINT class_style(HWND hwnd) = 0;
    virtual HCURSOR class_cursor(HWND hwnd) = 0;
    // Runs the window's procedure and returns its result, as the system's SendMessage does.
    virtual LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) = 0;
    // Queues an input message to the task that owns msg.hwnd, with its time and point.
    virtual bool post(const MSG& msg) = 0;
    // The active top-level window (0: none), and making a top-level window the active one
    // because a click landed in it (SetActiveWindow's work, told as WA_CLICKACTIVE).
    virtual HWND active() = 0;
    virtual void click_activate(HWND top) = 0;
};

// What the screen shows of the cursor; a display backend listens to it.
struct CursorShown {
    HCURSOR cursor;  // 0: none set
    bool visible;    // the ShowCursor count is not negative
};

struct InputState {
    explicit InputState(Session& session);
    ~InputState();
    InputState(const InputState&) = delete;
    InputState& operator=(const InputState&) = delete;

    Session& session;

    WindowSystem& windows();
    // Replaces the window system (tests); null puts the session's own back.
    void set_windows(std::unique_ptr<WindowSystem> windows);

    POINT cursor_pos{0, 0};
    HWND capture;
    HWND focus;
    HWND active;  // the active top-level window (user/activation.cpp)
    HCURSOR cursor;
    bool cursor_set = false;  // SetCursor was called: 0 then means no cursor at all
    int show_count = 0;       // the cursor shows while this is not negative
    std::function<void(const CursorShown&)> on_cursor;  // called at every change
    std::function<void(POINT)> on_cursor_moved;         // SetCursorPos warps the pointer

    // Key state, by virtual key: bit 0x80 down, bit 0x01 toggled. `keys` is the state as of the
    // last input message delivered to a queue, which GetKeyState reports (input is delivered one
    // message at a time, so that is the message being handled); `async_keys` is the state of the
    // keyboard and mouse right now.
    std::array<std::uint8_t, 256> keys{};
    std::array<std::uint8_t, 256> async_keys{};

    // The last button press, for double clicks.
    struct Press {
        HWND hwnd;
        UINT message = 0;  // WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN; 0: none
        DWORD time = 0;
        POINT pt{0, 0};
    } last_press;
    // The buttons (MK_LBUTTON, MK_RBUTTON, MK_MBUTTON) whose press a window's WM_MOUSEACTIVATE
    // answer swallowed: their release is swallowed too.
    UINT eaten_buttons = 0;

    void notify_cursor();

  private:
    std::unique_ptr<WindowSystem> windows_;
};

InputState& input_state(Session& session);
// The input state of the calling thread's session; null outside one.
InputState* current_input();

// The session's own window system, over the window manager.
std::unique_ptr<WindowSystem> make_session_window_system(Session& session);

}  // namespace w16
