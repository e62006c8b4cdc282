#include "host/control_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace w16::control {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxClients = 64;
// A client has this long to send each request, from its connection or its last answer.
constexpr int kRequestMs = 2'000;
// An answer that the client does not take for this long is dropped with the client.
constexpr int kAnswerMs = 2'000;
// After a failed accept (descriptors or memory run out), the server waits this long before the
// next one instead of trying again at once.
constexpr int kAcceptBackoffMs = 100;
// How long a refused client's request is read, so that the refusal reaches it.
constexpr int kRefusalMs = 200;
// How long the server, as it stops, waits for the requests in progress.
constexpr auto kStopGrace = std::chrono::seconds(2);

std::string errno_text() {
    return std::strerror(errno);
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    explicit operator bool() const { return fd >= 0; }
};

// Sends `data` on a blocking socket; false when it fails. For the client's side, whose session
// always reads.
bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Opens a descriptor of /dev/null to hold in reserve; -1 when none can be had.
int open_spare() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool fill_address(const fs::path& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    const std::string& s = path.native();
    if (s.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, s.c_str(), s.size() + 1);
    return true;
}

// A directory that only this user can enter: made when missing, refused when it is a link,
// belongs to someone else or is open to others.
bool private_dir(const fs::path& dir, std::string* error) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot make " + dir.string() + ": " + errno_text();
        return false;
    }
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) {
        *error = "cannot use " + dir.string() + ": " + errno_text();
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        *error = dir.string() + " is not a private directory of this user (mode 0700)";
        return false;
    }
    return true;
}

}  // namespace

fs::path socket_dir(std::string* error) {
    std::string err;
    fs::path dir;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/') {
        dir = fs::path(xdg) / "w16";
    } else {
        dir = "/tmp/w16-" + std::to_string(::geteuid());
    }
    if (!private_dir(dir, &err)) {
        if (error) *error = err;
        return {};
    }
    return dir;
}

bool valid_session_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

struct Server::Impl {
    Handler handler;
    fs::path path;
    Fd lock;
    Fd listener;
    Fd stop_read, stop_write;  // closing stop_write wakes every thread that polls stop_read
    // Held for the moment descriptors run out: closed to accept the connection that waits, so
    // that its client is told instead of waiting for ever, then opened again.
    Fd spare;
    std::thread acceptor;
    std::mutex clients_mutex;
    std::condition_variable clients_done;
    int live_clients = 0;  // client threads running, under clients_mutex

    void accept_loop();
    void serve(Fd client);
    void refuse(Fd client, std::string_view why);
    // Waits until `fd` is ready for `events`; false when the server stops or `timeout_ms`
    // passes.
    bool wait_for(int fd, short events, int timeout_ms) {
        pollfd p[2] = {{fd, events, 0}, {stop_read.fd, POLLIN, 0}};
        for (;;) {
            int n = ::poll(p, 2, timeout_ms);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            if (p[1].revents) return false;
            return true;
        }
    }
    // Sends an answer to a client that may not read it: false, and the answer dropped, when
    // the client takes nothing for kAnswerMs or the server stops.
    bool send_answer(int fd, std::string_view data) {
        while (!data.empty()) {
            ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait_for(fd, POLLOUT, kAnswerMs)) return false;
                continue;
            }
            if (n <= 0) return false;
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    // A client thread is done.
    void client_ended() {
        std::lock_guard lock(clients_mutex);
        --live_clients;
        clients_done.notify_all();
    }
};

void Server::Impl::refuse(Fd client, std::string_view why) {
    if (!send_answer(client.fd, why)) return;
    // A socket closed with the client's request unread resets the connection, and the client
    // would lose the line that tells why: what it sends is read, briefly, until it closes.
    ::shutdown(client.fd, SHUT_WR);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRefusalMs);
    char sink[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_for(client.fd, POLLIN, static_cast<int>(left.count())))
            return;
        ssize_t n = ::recv(client.fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
}

void Server::Impl::accept_loop() {
    for (;;) {
        if (!wait_for(listener.fd, POLLIN, -1)) return;
        Fd client(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) {
            int why = errno;
            if (why == EINTR || why == ECONNABORTED || why == EAGAIN) continue;
            if ((why == EMFILE || why == ENFILE) && spare) {
                // Out of descriptors: the waiting client is told so, with the one in reserve.
                spare.reset();
                Fd waiting(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
                if (waiting)
                    refuse(std::move(waiting), "error the session has no descriptor left\n");
                spare = Fd(open_spare());
            }
            // Out of descriptors or memory: the next try comes after a pause, or the loop would
            // spin for as long as they last.
            pollfd p{stop_read.fd, POLLIN, 0};
            if (::poll(&p, 1, kAcceptBackoffMs) != 0) return;
            continue;
        }
        if (!spare) spare = Fd(open_spare());
        // Only the user who runs the session may drive it.
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(client.fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
            cred.uid != ::geteuid()) {
            refuse(std::move(client), "error permission denied: not the session's user\n");
            continue;
        }
        {
            std::lock_guard lock(clients_mutex);
            if (live_clients >= kMaxClients) {
                refuse(std::move(client), "error too many clients\n");
                continue;
            }
            ++live_clients;
        }
        // Each client has a thread of its own, so that one client's request, however long it
        // takes, never holds another's. One that cannot be made is told to the client.
        // The thread owns the descriptor once it runs; until then it stays here.
        int fd = std::exchange(client.fd, -1);
        try {
            std::thread([this, fd] {
                serve(Fd(fd));
                client_ended();
            }).detach();
        } catch (const std::system_error&) {
            client_ended();
            refuse(Fd(fd), "error the session cannot start a thread for this client\n");
        }
    }
}

void Server::Impl::serve(Fd client) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        size_t nl;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestMs);
        while ((nl = buffer.find('\n')) == std::string::npos) {
            if (buffer.size() > kMaxRequest) {
                refuse(std::move(client), "error request too long\n");
                return;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !wait_for(client.fd, POLLIN, static_cast<int>(left.count())))
                return;  // a client that sends nothing (or not all of it) in time is dropped
            ssize_t n = ::recv(client.fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        std::string why;
        Reply reply;
        if (auto words = decode_request(line, &why)) {
            reply = handler(*words);
        } else {
            reply = Reply::failure(why);
        }
        if (!send_answer(client.fd, encode_reply(reply))) return;
    }
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Server> Server::start(std::string_view name, Handler handler, std::string* error,
                                      fs::path dir) {
    std::string err;
    auto fail = [&](std::string why) -> std::unique_ptr<Server> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (!valid_session_name(name))
        return fail("bad session name '" + std::string(name) +
                    "' (letters, digits, '.', '_', '-'; at most 64)");
    if (dir.empty()) {
        dir = socket_dir(&err);
        if (dir.empty()) return fail(err);
    } else if (!private_dir(dir, &err)) {
        return fail(err);
    }
    auto impl = std::make_unique<Impl>();
    impl->handler = std::move(handler);
    impl->path = dir / (std::string(name) + ".sock");
    fs::path lock_path = dir / (std::string(name) + ".lock");

    // The lock is held for the session's whole life: whoever holds it owns the name, and a
    // socket left behind by a session that died can safely be replaced.
    impl->lock = Fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!impl->lock) return fail("cannot open " + lock_path.string() + ": " + errno_text());
    if (::flock(impl->lock.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return fail("a session named '" + std::string(name) + "' is already running");
        return fail("cannot lock " + lock_path.string() + ": " + errno_text());
    }
    // The socket is made under a temporary name and renamed into place once it listens, so a
    // client that finds the name can connect at once.
    fs::path temp = dir / (std::string(name) + ".sock.new");
    sockaddr_un addr;
    if (!fill_address(temp, &addr)) return fail("socket path too long: " + temp.string());
    ::unlink(temp.c_str());
    impl->listener = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!impl->listener) return fail("cannot make a socket: " + errno_text());
    if (::bind(impl->listener.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail("cannot listen on " + temp.string() + ": " + errno_text());
    if (::chmod(temp.c_str(), 0600) != 0 || ::listen(impl->listener.fd, kMaxClients) != 0 ||
        ::rename(temp.c_str(), impl->path.c_str()) != 0) {
        std::string why = errno_text();
        ::unlink(temp.c_str());
        return fail("cannot listen on " + impl->path.string() + ": " + why);
    }
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return fail("cannot make a pipe: " + errno_text());
    impl->stop_read = Fd(pipefd[0]);
    impl->stop_write = Fd(pipefd[1]);
    impl->spare = Fd(open_spare());
    Impl* raw = impl.get();
    impl->acceptor = std::thread([raw] { raw->accept_loop(); });
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

Server::~Server() {
    stop();
}

bool Server::stop() {
    if (!impl_) return stopped_cleanly_;
    impl_->stop_write.reset();
    if (impl_->acceptor.joinable()) impl_->acceptor.join();
    ::unlink(impl_->path.c_str());
    // Clients waiting for their request or for their answer to be read are woken by the stop;
    // a request still in the handler gets a moment. A client is never waited for beyond it:
    // what its thread still uses is left to the process's exit.
    std::unique_lock lock(impl_->clients_mutex);
    stopped_cleanly_ =
        impl_->clients_done.wait_for(lock, kStopGrace, [&] { return impl_->live_clients == 0; });
    lock.unlock();
    if (stopped_cleanly_) {
        impl_.reset();
    } else {
        (void)impl_.release();
    }
    return stopped_cleanly_;
}

const fs::path& Server::path() const {
    return impl_->path;
}

std::optional<Reply> request(std::string_view name, const std::vector<std::string>& words,
                             std::string* error, bool* not_running, fs::path dir,
                             std::chrono::milliseconds timeout, bool* timed_out) {
    if (not_running) *not_running = false;
    if (timed_out) *timed_out = false;
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    if (timeout != std::chrono::milliseconds::max()) deadline = Clock::now() + timeout;
    auto fail = [&](std::string why) -> std::optional<Reply> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    std::string err;
    if (!valid_session_name(name)) return fail("bad session name '" + std::string(name) + "'");
    if (dir.empty()) {
        dir = socket_dir(&err);
        if (dir.empty()) return fail(err);
    }
    fs::path path = dir / (std::string(name) + ".sock");
    sockaddr_un addr;
    if (!fill_address(path, &addr)) return fail("socket path too long: " + path.string());
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail("cannot make a socket: " + errno_text());
    if (::connect(fd.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED) {
            if (not_running) *not_running = true;
            return fail("no session named '" + std::string(name) + "' is running");
        }
        return fail("cannot reach session '" + std::string(name) + "': " + errno_text());
    }
    std::string req = encode_request(words);
    if (req.size() > kMaxRequest) return fail("request too long");
    if (!send_all(fd.fd, req)) return fail("the session closed the connection");

    Reply reply;
    std::string buffer;
    char chunk[65536];
    bool late = false;
    auto read_more = [&]() {
        for (;;) {
            if (deadline) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
                pollfd p{fd.fd, POLLIN, 0};
                int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
                if (ready < 0 && errno == EINTR) continue;
                if (ready == 0) {
                    late = true;
                    return false;
                }
            }
            ssize_t n = ::recv(fd.fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
            return true;
        }
    };
    auto cut_off = [&]() {
        if (!late) return fail("the session closed the connection");
        if (timed_out) *timed_out = true;
        return fail("no answer from session '" + std::string(name) + "' within the timeout");
    };
    for (;;) {
        size_t nl;
        while ((nl = buffer.find('\n')) == std::string::npos)
            if (!read_more()) return cut_off();
        std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        if (line.starts_with("| ")) {
            reply.lines.push_back(line.substr(2));
        } else if (line.starts_with("data ")) {
            char* end = nullptr;
            unsigned long long n = std::strtoull(line.c_str() + 5, &end, 10);
            if (!end || *end || n > (1ull << 31)) return fail("broken answer from the session");
            while (buffer.size() < n + 1)
                if (!read_more()) return cut_off();
            reply.payload = buffer.substr(0, n);
            buffer.erase(0, n + 1);
        } else if (line == "ok") {
            return reply;
        } else if (line.starts_with("error ")) {
            reply.ok = false;
            reply.error = line.substr(6);
            return reply;
        } else {
            return fail("broken answer from the session");
        }
    }
}

}  // namespace w16::control
