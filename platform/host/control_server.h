// The control socket of a session: where it lives, the server a session runs, and the client
// that `w16 ctl` uses.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/control_protocol.h"

namespace w16::control {

// The directory of the user's session sockets: $XDG_RUNTIME_DIR/w16, or /tmp/w16-UID when that
// is unset; made with mode 0700 when missing. Empty, with `error` set, when it is not a private
// directory of the user's (a symbolic link, another owner, open to others).
std::filesystem::path socket_dir(std::string* error);

// A session name: 1 to 64 letters, digits, '.', '_' or '-', not starting with '.' or '-'.
bool valid_session_name(std::string_view name);

using Handler = std::function<Reply(const std::vector<std::string>& words)>;

class Server {
  public:
    // Listens as the session `name` in `dir` (socket_dir() when empty). Fails, with `error`
    // set, when a live session already has that name or the directory is unsafe; the socket of
    // a session that was killed is replaced. Each client is served on a thread of its own, so
    // requests reach `handler` side by side: one that takes long never holds another client's.
    // A client has 2 s to send each request; an answer it does not read within 2 s is dropped
    // with the client.
    static std::unique_ptr<Server> start(std::string_view name, Handler handler, std::string* error,
                                         std::filesystem::path dir = {});
    // Stops listening, removes the socket and ends every connection; a request still in the
    // handler gets 2 s, and is then left to the process's exit. False when one was left: what
    // the handler uses must then stay as it is, and the process should end without taking it
    // down. The destructor stops the server when stop() was not called.
    bool stop();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const std::filesystem::path& path() const;

    struct Impl;

  private:
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    bool stopped_cleanly_ = true;
};

// Sends one request to the session `name` and waits for its answer, up to `timeout`. nullopt,
// with `error` set, when the session cannot be reached, the answer is broken or does not come in
// time; `not_running` tells that no session of that name runs, `timed_out` that the answer did
// not come in time.
std::optional<Reply> request(std::string_view name, const std::vector<std::string>& words,
                             std::string* error, bool* not_running = nullptr,
                             std::filesystem::path dir = {},
                             std::chrono::milliseconds timeout = std::chrono::milliseconds::max(),
                             bool* timed_out = nullptr);

}  // namespace w16::control
