// The commands of the control interface, on top of what a running session offers its host.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "host/control_server.h"
#include "w16/types.h"

namespace w16 {

// What the control commands need of a running session. The w16 command gives one over the
// session core (session_host.cpp); tests may give their own.
class SessionHost {
  public:
    virtual ~SessionHost() = default;
    // Runs `fn` holding the session, as the system (input is delivered this way).
    virtual void with_session(const std::function<void(Session&)>& fn) = 0;
    // Returns when every task waits for messages with none queued, no paint pending and no
    // timer due.
    virtual void wait_idle() = 0;
    virtual DWORD now_ms() = 0;  // the session clock, as message times give it
    virtual bool has_virtual_clock() = 0;
    virtual void advance(DWORD ms) = 0;
    virtual bool set_date(std::string_view yyyy_mm_dd) = 0;
    virtual UINT exec(std::string_view cmdline) = 0;  // WinExec's result
    virtual bool is_window(HWND hwnd) = 0;
    // The name of the window's class when that is one of the system's own (EDIT, BUTTON, ...);
    // empty for a program's class or no window.
    virtual std::string system_class(HWND hwnd) = 0;
    virtual HWND desktop() = 0;
    // SendMessage from outside: the result, or nullopt when the receiver went into a modal loop
    // (a message box, a menu) before it answered and the session is idle in it.
    virtual std::optional<LRESULT> send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) = 0;
    // Ends the session as Windows ends; false when a program called the end off.
    virtual bool end_session() = 0;
    virtual std::vector<std::string> window_lines() = 0;
    virtual std::string screenshot_png() = 0;
    // The screen's place (from the left and top of the leftmost and topmost monitor).
    virtual MonitorPlace screen_place() = 0;
    // The session's monitors, the primary one first; set_monitors makes `monitors` them, or says
    // why they cannot be (empty when done).
    virtual std::vector<MonitorPlace> monitors() = 0;
    virtual std::string set_monitors(const std::vector<MonitorPlace>& monitors) = 0;
};

// A monitor as the monitors command writes it: WIDTHxHEIGHT+X+Y (a coordinate may be negative:
// 800x600-800+0), the primary one at +0+0. Nullopt for anything else.
std::optional<MonitorPlace> parse_monitor(std::string_view text);
std::string monitor_text(const MonitorPlace& m);

// Whether `send` may pass a message with integer parameters from outside to a window of the
// class `system_class` (a class of the system's, or empty for a program's class): the system's
// own messages whose parameters are pointers or structures are refused, and so are the pointer
// messages of the system's control classes (EM_REPLACESEL, ...); the rest of WM_USER and above
// passes, private messages a program checks itself.
bool message_takes_integers(UINT msg, std::string_view system_class = {});

control::Handler make_control_handler(SessionHost& host);

}  // namespace w16
