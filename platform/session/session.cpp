/*
 * Builds and tears down a session's states in a fixed order, keeps its log, and tracks the current
 * session per thread. Construction and teardown both run with the session bound, so the states can
 * reach it through current_session().
 */
#include "session/session.h"

#include <cstdio>

#include "gdi/state.h"
#include "kernel/state.h"
#include "kernel/winexec.h"
#include "user/dialog_state.h"
#include "user/input_state.h"
#include "user/resource_state.h"
#include "user/state.h"

namespace w16 {

namespace {
thread_local Session* t_current = nullptr;
constexpr size_t kKeptLogLines = 200;
}  // namespace

Session::Session(SessionOptions options) : options_(std::move(options)) {
    SessionBinding bind(*this);  // the states may call the API while they are made
    kernel_ = std::make_unique<KernelState>(*this);
    gdi_ = std::make_unique<GdiState>(*this);
    input_ = std::make_unique<InputState>(*this);  // windows tell input when they go
    resources_ = std::make_unique<ResourceState>(*this);
    user_ = std::make_unique<UserState>(*this);
    exec_ = std::make_unique<ExecState>(*this);
    dialogs_ = std::make_unique<DialogState>(*this);
}

Session::~Session() {
    SessionBinding bind(*this);
    // Explicit resets keep the binding alive throughout; implicit destruction would follow it and
    // take input_ and gdi_ before user_.
    dialogs_.reset();
    exec_.reset();
    user_.reset();
    input_.reset();
    resources_.reset();
    gdi_.reset();
    kernel_.reset();
}

void Session::log(std::string_view line) {
    std::lock_guard lock(log_mutex_);
    if (options_.log_to_stderr) {
        std::fprintf(stderr, "w16: %.*s\n", static_cast<int>(line.size()), line.data());
    }
    // The 201st line pushes out the first.
    if (log_lines_.size() == kKeptLogLines) log_lines_.erase(log_lines_.begin());
    log_lines_.emplace_back(line);
}

std::vector<std::string> Session::log_lines() const {
    std::lock_guard lock(log_mutex_);
    // Copied under the lock, so callers can read while other threads log.
    return log_lines_;
}

Session* current_session() { return t_current; }

SessionBinding::SessionBinding(Session& session) : previous_(t_current) { t_current = &session; }

// Bindings nest: ending B inside A makes A current again, so end them in reverse order on their
// own thread.
SessionBinding::~SessionBinding() { t_current = previous_; }

}  // namespace w16
