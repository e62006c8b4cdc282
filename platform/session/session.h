// The session: one running "Windows" in this process. Everything the platform keeps lives in a
// Session object; the API finds it through the calling thread (a task's thread, or a thread that
// bound a session with SessionBinding), so a test can run sessions one after another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace w16 {

// The state of each API family, defined in that family's own state.h.
struct KernelState;    // kernel/state.h
struct UserState;      // user/state.h
struct GdiState;       // gdi/state.h
struct ResourceState;  // user/resource_state.h
struct InputState;     // user/input_state.h
struct ExecState;      // kernel/winexec.h
struct DialogState;    // user/dialog_state.h

struct SessionOptions {
    std::filesystem::path root;  // host directory of the C: drive; empty: the default place
    std::string name = "default";
    bool headless = false;
    bool virtual_clock = false;
    int screen_width = 1024;
    int screen_height = 768;
    int scale = 1;
    std::string date;              // YYYY-MM-DD the session starts on; empty: the host's date
    std::string code_page = "CP932";
    bool log_to_stderr = true;
};

class Session {
public:
    explicit Session(SessionOptions options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const SessionOptions& options() const { return options_; }

    KernelState& kernel() { return *kernel_; }
    UserState& user() { return *user_; }
    GdiState& gdi() { return *gdi_; }
    ResourceState& resources() { return *resources_; }
    InputState& input() { return *input_; }
    ExecState& exec() { return *exec_; }
    DialogState& dialogs() { return *dialogs_; }

    // One line of the session's log: to standard error (unless turned off) and kept in memory,
    // where tests read it.
    void log(std::string_view line);
    std::vector<std::string> log_lines() const;

private:
    SessionOptions options_;
    mutable std::mutex log_mutex_;
    std::vector<std::string> log_lines_;
    std::unique_ptr<KernelState> kernel_;
    std::unique_ptr<UserState> user_;
    std::unique_ptr<GdiState> gdi_;
    std::unique_ptr<ResourceState> resources_;
    std::unique_ptr<InputState> input_;
    std::unique_ptr<ExecState> exec_;
    std::unique_ptr<DialogState> dialogs_;
};

// The session of the calling thread, or null when the thread belongs to none.
Session* current_session();

// Makes a session the current one of the calling thread while it lives (the host's own thread,
// a test's thread); task threads are bound by the session itself.
class SessionBinding {
public:
    explicit SessionBinding(Session& session);
    ~SessionBinding();
    SessionBinding(const SessionBinding&) = delete;
    SessionBinding& operator=(const SessionBinding&) = delete;

private:
    Session* previous_;
};

}  // namespace w16
