/*
 * Lends out each session's input state and reports cursor changes to its listener. The window
 * system is built on first use, so set_windows can install another beforehand.
 */
#include "user/input_state.h"

#include "core/session.h"
#include "core/tasks.h"

namespace w16 {

InputState::InputState(Session& s) : session(s) {}

InputState::~InputState() = default;

WindowSystem& InputState::windows() {
    // After set_windows(nullptr) this builds the session's own again.
    if (!windows_) windows_ = make_session_window_system(session);
    return *windows_;
}

void InputState::set_windows(std::unique_ptr<WindowSystem> windows) {
    windows_ = std::move(windows);
}

void InputState::notify_cursor() {
    if (on_cursor) on_cursor(CursorShown{cursor, show_count >= 0});
}

InputState& input_state(Session& session) {
    return session.input();
}

InputState* current_input() {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    return s ? &input_state(*s) : nullptr;
}

}  // namespace w16
