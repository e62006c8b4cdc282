// The window manager's internal helpers, shared by the files of USER.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "gdi/region.h"
#include "user/state.h"
#include "w16/types.h"

namespace w16 {

class Session;
class Entry;
struct Task;

// -- windows (window.cpp)
bool is_child(const Window& w);  // WS_CHILD
bool is_top_level(const UserState& user, const Window& w);
bool is_visible(const UserState& user, const Window* w);      // it and all its ancestors
POINT client_origin(const UserState& user, const Window& w);  // screen point of client (0,0)
Box window_box(const UserState& user, const Window& w);       // screen coordinates
Box client_box(const UserState& user, const Window& w);       // screen coordinates
// The windows of the tree in order: parents before children, siblings from the top.
std::vector<HWND> all_windows(const UserState& user);
// Destroys every window that belongs to `task`.
void destroy_task_windows(Session& session, Task& task);
// Destroys every window (the session ends); the desktop last.
void destroy_all_windows(Session& session);
void make_desktop(UserState& user);
bool is_descendant(const UserState& user, HWND hwnd, HWND ancestor);
// Whether the styles give a window a frame (border, caption, dialog or sizing frame).
bool has_frame(DWORD style, DWORD exstyle);
// The client rectangle DefWindowProc gives for a window rectangle and styles.
RECT default_client_rect(DWORD style, DWORD exstyle, const RECT& window);

// -- place and z-order (winpos.cpp)
// Puts a top-level window on top of the others, with the windows it owns above it in the order
// they had, as activation does; repaints what that uncovers. Nothing happens (no
// WM_WINDOWPOSCHANGING either) when they already stand so.
void raise_top_level(Session& session, HWND hwnd);

// -- classes (class.cpp)
WindowClass* find_class(Session& session, LPCSTR name, HINSTANCE instance);
// Windows drops a module's classes when its last instance ends.
void unregister_module_classes(Session& session, HINSTANCE module);

// -- window procedures (message.cpp)
// Calls the window's procedure on this thread, with the hook told; a sent message comes from
// another task (or the system) here: a task's sends to itself call the procedure directly.
LRESULT call_proc(Session& session, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                  ProcCall::Kind kind);
// SendMessage with the session already entered.
LRESULT send(Session& session, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A send that gives up at `deadline` (the end of the session does not wait for a hung task).
std::optional<LRESULT> send_within(Session& session, HWND hwnd, UINT message, WPARAM wParam,
                                   LPARAM lParam, std::chrono::steady_clock::time_point deadline);
// A send from a thread of the host that stops waiting, with nullopt, as soon as `give_up()`
// holds while the receiver has taken the message and not answered (asked whenever the session
// changes or a task parks). The system's windows run here and now, as with send().
std::optional<LRESULT> send_unless(Session& session, HWND hwnd, UINT message, WPARAM wParam,
                                   LPARAM lParam, const std::function<bool()>& give_up);
// Sends to every top-level window: the desktop's children, in z-order.
void send_to_top_level(Session& session, UINT message, WPARAM wParam, LPARAM lParam);
std::vector<HWND> top_level_windows(const UserState& user);
// Queues a message, its time and point kept, to the queue of the task that owns its window
// (input from the system).
bool post_message_as_is(Session& session, const MSG& msg);
bool post(Session& session, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether a task (or the system's queue) has a message for its current filter, a sent message
// or a timer due.
bool has_work(Session& session, Task& task);
// Takes the next message of `queue` for the filter, made in Windows' order: posted messages,
// WM_QUIT, WM_PAINT, WM_TIMER.
bool take_message(Session& session, Task& queue, MSG* msg, HWND filter, UINT min, UINT max,
                  bool remove);
// Dispatches every message in the system's own queue (the windows of no task). Lock held.
void pump_system(Session& session);
// The text a message's lParam points to, checked as a program checks a pointer it is given:
// null when lParam is not a string that can be read; else a view up to its terminating zero
// (at most a segment's 65535 bytes). `empty_if_null`: a null lParam reads as "".
std::optional<std::string_view> text_param(LPARAM lParam, bool empty_if_null);
// The buffer of `size` bytes a message's lParam points to for the system to fill in: null when
// lParam is null or not that many writable bytes.
char* buffer_param(LPARAM lParam, size_t size);

// -- painting (paint.cpp)
// The visible region of the window (or of its client area), in screen coordinates.
Region visible_region(const UserState& user, const Window& w, bool client_only);
void invalidate(Session& session, Window& w, const Region& client_area, bool erase);
// Invalidates with erase, on every window but `except` and its descendants (0: on every
// window), the part of `exposed` (screen coordinates) that each shows.
void expose(Session& session, const Region& exposed, HWND except);
bool paint_pending(const UserState& user, const Window& w);
// The first window of `task` that needs WM_PAINT for the filter, 0 when none.
HWND next_paint(Session& session, Task* task, HWND filter);

// -- timers (timer.cpp)
void kill_window_timers(Session& session, HWND hwnd);
void kill_task_timers(Session& session, Task& task);
// Marks timers due at the session clock's time ready; the time the next one comes due.
std::uint64_t refresh_timers(Session& session);
bool take_timer(Session& session, Task* task, HWND filter, bool remove, MSG* msg);
std::optional<std::uint64_t> next_timer_due(const UserState& user, const Task* task);

// -- the end (end.cpp)
// The rest of the end once it is decided: every task ends, profiles are flushed.
void finish_end(Entry& entry);

// -- desktop (desktop.cpp)
LRESULT CALLBACK desktop_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace w16
