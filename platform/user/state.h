// The part of the session that USER keeps: window classes, windows, timers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi/region.h"
#include "w16/types.h"

namespace w16 {

class Session;
struct Task;

struct WindowClass {
    std::string name;  // as registered; compared without regard to case
    WNDCLASS wc{};
    std::string menu_name;  // a copy of wc.lpszMenuName when it is a string
    bool menu_is_int = false;
    HINSTANCE module;  // the module that registered it; 0 for the system's classes
    bool global = false;
};

struct Window {
    HWND handle;
    WindowClass* cls = nullptr;
    HWND parent;                 // the desktop for top-level windows; 0 only for the desktop
    HWND owner;                  // popups and overlapped windows may have an owner
    std::vector<HWND> children;  // z-order: the first is on top
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exstyle = 0;
    std::string text;
    RECT rect{};    // window rectangle in the parent's client coordinates
    RECT client{};  // client rectangle in the parent's client coordinates
    WORD id = 0;
    HMENU menu;
    HINSTANCE instance;
    Task* task = nullptr;  // the task whose queue gets its messages; null: the system

    Region update;  // in client coordinates
    bool erase = false;
    bool erase_failed = false;  // an erase done by GetUpdateRect returned 0
    bool frame = false;         // the frame (nonclient area) is to be painted: WM_NCPAINT
    bool frame_active = false;  // the frame shows the active colours (the last WM_NCACTIVATE)
    bool destroying = false;
    std::vector<BYTE> extra;
};

struct Timer {
    HWND hwnd;
    UINT id = 0;
    UINT interval = 0;
    TIMERPROC proc = nullptr;
    Task* task = nullptr;
    std::uint64_t due = 0;  // session clock, ms
    bool ready = false;     // came due; WM_TIMER not yet taken
};

// One call of a window procedure made by the platform, as the message log of the tests sees it.
struct ProcCall {
    enum Kind { sent, posted };
    HWND hwnd;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    Kind kind = sent;
    bool in_defwindowproc = false;  // sent by DefWindowProc
    bool in_beginpaint = false;     // sent by BeginPaint (or GetUpdateRect) for the erase
    HTASK task;                     // the task that runs the procedure; 0: the system
};

struct UserState {
    explicit UserState(Session& session);
    ~UserState();
    Session& session;

    std::unordered_map<WORD, std::unique_ptr<Window>> windows;
    WORD next_window = 0x0100;
    std::vector<std::unique_ptr<WindowClass>> classes;
    HWND desktop;
    WNDPROC desktop_proc = nullptr;  // the desktop's own procedure

    std::vector<Timer> timers;
    UINT next_timer_id = 1;

    // Called before each call of a window procedure by the platform (tests' message logs).
    std::function<void(const ProcCall&)> proc_hook;
    // Called just before a window gets WM_NCDESTROY (focus, capture, menus let go of it).
    std::vector<std::function<void(Session&, HWND)>> destroy_hooks;
    int defwindowproc_depth = 0;
    int beginpaint_depth = 0;

    Window* find(HWND hwnd) const;
};

}  // namespace w16
