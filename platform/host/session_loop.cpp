#include "host/session_loop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/session.h"
#include "core/tasks.h"
#include "display/backend.h"
#include "host/control_commands.h"
#include "host/clipboard_relay.h"
#include "host/control_server.h"
#include "host/display_bridge.h"
#include "host/session_host.h"
#include "user/clipboard.h"
#include "user/input_state.h"
#include "user/state.h"
#include "user/wm.h"

namespace w16 {

Waker::Waker() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waker::~Waker() {
    if (fd_ >= 0) close(fd_);
}

void Waker::wake() {
    std::uint64_t one = 1;
    (void)!write(fd_, &one, sizeof one);
}

void Waker::drain() {
    std::uint64_t n = 0;
    (void)!read(fd_, &n, sizeof n);
}

Signals::Signals() {
    sigemptyset(&set_);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, s);
    sigset_t block = set_;
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);  // before any other thread exists
}

void Signals::start() {
    thread_ = std::thread([this] {
        for (;;) {
            int sig = 0;
            if (sigwait(&set_, &sig) != 0) continue;
            if (stop_) return;
            pending_ = sig;
            waker_.wake();
        }
    });
}

Signals::~Signals() {
    if (thread_.joinable()) {
        stop_ = true;
        pthread_kill(thread_.native_handle(), SIGHUP);
        thread_.join();
    }
}

namespace {

namespace cli = w16::cli;
using cli::error_line;

// How long the first picture may take before the window shows whatever is painted by then.
constexpr auto kFirstPictureLimit = std::chrono::milliseconds(250);
// How long the session loop waits for the session before it goes back to the signals and the
// display: a program that never yields holds the session, and SIGTERM must still end it.
constexpr auto kHoldLimit = std::chrono::milliseconds(100);
// How long input waits for the program it went to, and the end of a round for the session.
constexpr auto kInputSettle = std::chrono::milliseconds(250);
constexpr auto kRoundSettle = std::chrono::milliseconds(5);
// How often a display without a descriptor to wait on is asked for input.
constexpr int kPumpInterval_ms = 10;

// Runs `fn` holding the session, as the system; false, without running it, when a program has
// held the session for the whole `limit`.
bool holding_session(Session& s, std::chrono::milliseconds limit,
                     const std::function<void(Session&)>& fn) {
    SessionBinding bind(s);
    Entry entry(limit);
    if (!entry) return false;
    fn(s);
    return true;
}

class SessionLoop {
  public:
    SessionLoop(const cli::Command& command, Signals& signals)
        : command_(command), options_(command.options), signals_(signals) {}
    ~SessionLoop() {
        if (timer_fd_ >= 0) close(timer_fd_);
    }
    SessionLoop(const SessionLoop&) = delete;
    SessionLoop& operator=(const SessionLoop&) = delete;

    int run();

  private:
    void make_session();
    bool on_real_desktop() const;
    void open_display();
    bool start();
    void connect_clipboard();
    void wake() { signals_.waker().wake(); }
    Session& session() { return *made_; }

    void round();
    bool take_signal();
    void follow_cursor();
    void deliver_input();
    bool deliver(const display::Event& e);
    void end_when_no_program_is_left();
    void settle(std::chrono::milliseconds limit);
    void present();
    bool present_all(const display::Box& part = {});
    void show_cursor();
    void sleep(bool armed);
    int finish();

    const cli::Command& command_;
    SessionOptions options_;
    Signals& signals_;

    // Everything the session's callbacks reach outlives the session: it is declared first.
    std::unique_ptr<display::Backend> backend_;
    std::unique_ptr<DisplayBridge> bridge_;  // made with the backend
    // The cursor: SetCursor and ShowCursor run on task threads; the display shows the change
    // on this thread, at once. Changes made before the display is open are shown when it is.
    std::atomic<bool> cursor_changed_{true};
    std::atomic<bool> pointer_warped_{false};
    std::mutex pointer_mutex_;
    POINT warp_to_{0, 0};
    // Requests wait until the named programs have started, so the first one already sees them.
    std::mutex ready_mutex_;
    std::condition_variable ready_cv_;
    bool ready_ = false;

    std::optional<Session> made_;
    std::unique_ptr<SessionHost> host_;
    control::Handler commands_;
    std::unique_ptr<control::Server> server_;
    std::string start_error_;
    std::string display_error_;
    std::shared_ptr<ClipboardRelay> relay_;
    // Input that could not be delivered yet (a program held the session) waits here for the
    // next round, in its order.
    std::vector<display::Event> events_;
    int timer_fd_ = -1;
};

void SessionLoop::make_session() {
    Session& session = made_.emplace(options_);
    session.set_host_wake([this] { wake(); });
    host_ = make_session_host(session);
    commands_ = make_control_handler(*host_);
    auto handler = [this](const std::vector<std::string>& words) {
        {
            std::unique_lock lock(ready_mutex_);
            ready_cv_.wait(lock, [&] { return ready_; });
        }
        return commands_(words);
    };
    server_ = control::Server::start(options_.name, handler, &start_error_);
    if (!server_) return;
    host_->with_session([&](Session& s) {
        InputState& in = input_state(s);
        in.on_cursor = [this](const CursorShown&) {
            cursor_changed_ = true;
            wake();
        };
        in.on_cursor_moved = [this](POINT p) {
            {
                std::lock_guard lock(pointer_mutex_);
                warp_to_ = p;
                pointer_warped_ = true;
            }
            wake();
        };
    });
    for (const auto& program : command_.programs) {
        UINT r = session.start(program);
        if (r <= 32) {
            start_error_ = "cannot start " + program +
                           (r == 2    ? ": no such program"
                            : r == 11 ? ": not a program"
                                      : "") +
                           " (WinExec error " + std::to_string(r) + ")";
            return;
        }
    }
    session.wait_idle(kFirstPictureLimit);  // the first picture, painted whole
}

namespace {

// The display's monitors as the session's: none reported is the one screen.
std::vector<MonitorPlace> session_monitors(const display::Backend& backend, int width, int height) {
    std::vector<MonitorPlace> out;
    for (const display::Monitor& m : backend.monitors())
        out.push_back({m.rect.left, m.rect.top, m.rect.right, m.rect.bottom, m.primary});
    if (out.empty()) out.push_back({0, 0, width, height, true});
    return out;
}

}  // namespace

bool SessionLoop::on_real_desktop() const {
    return !options_.headless && !options_.window && display::x11_reachable();
}

void SessionLoop::open_display() {
    std::string why;
    if (on_real_desktop()) {
        // The screen is the X screen: its size is the session's, and what the desktop's
        // drawing covers is kept, for only that is shown over the real desktop.
        int width = 0, height = 0;
        backend_ = display::make_x11_desktop(options_.name, &width, &height, &why);
        if (!backend_) {
            display_error_ = why + " (--headless runs without a display)";
        } else {
            options_.screen_width = width;
            options_.screen_height = height;
            options_.desktop_coverage = true;
            // The screen covers the display's monitors, whatever their layout, and follows them.
            options_.screen_follows_monitors = true;
            options_.screen_memory = [b = backend_.get()](int w, int h) {
                return b->screen_memory(w, h);
            };
            options_.monitors = session_monitors(*backend_, width, height);
        }
    } else if (!options_.headless) {
        if (display::reachable()) {
            // A display that is set and does not answer is a failure, not a reason to run
            // where no one sees the session.
            backend_ = display::make_sdl(options_.screen_width, options_.screen_height,
                                         options_.scale, "w16: " + options_.name, &why);
            if (!backend_) display_error_ = why + " (--headless runs without a display)";
        } else {
            error_line("no display reachable (no X11 or Wayland display is set); session '" +
                       options_.name + "' runs headless: look at it with 'w16 ctl --session " +
                       options_.name + " screenshot FILE.png', end it with Ctrl+C");
            options_.headless = true;
        }
    }
    if (!backend_) backend_ = display::make_headless();
    bridge_ = std::make_unique<DisplayBridge>(*backend_, options_.virtual_clock);
}

// The session, its control socket and its programs are made on a thread of their own while
// this one opens the display: each takes tens of milliseconds, and neither needs the other
// before the first picture is shown.
bool SessionLoop::start() {
    // On the real desktop the session takes the X screen's size, so the display comes first.
    const bool desktop_first = on_real_desktop();
    if (desktop_first) open_display();
    std::thread maker([this] { make_session(); });
    if (!desktop_first) open_display();
    maker.join();
    if (!display_error_.empty()) start_error_ = display_error_;
    if (!start_error_.empty()) {
        error_line(start_error_);
        session().end(Session::EndReason::host_down);
        {
            std::lock_guard lock(ready_mutex_);
            ready_ = true;
        }
        ready_cv_.notify_all();
        server_.reset();
        return false;
    }
    timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    signals_.start();
    connect_clipboard();
    {
        std::lock_guard lock(ready_mutex_);
        ready_ = true;
    }
    ready_cv_.notify_all();
    return true;
}

// The desktop's clipboard is the session's, served on this thread, which pumps the display.
void SessionLoop::connect_clipboard() {
    if (!backend_->has_clipboard()) return;
    relay_ = std::make_shared<ClipboardRelay>(session(), *backend_);
    if (!holding_session(session(), std::chrono::seconds(1),
                         [&](Session& s) { set_desktop_clipboard(s, relay_); }))
        error_line("a program holds the session: the desktop's clipboard is not reached");
}

// Waits up to `limit` for the session to be idle, serving meanwhile what tasks ask of the
// clipboard (a task that pastes waits for its answer, so the session is not idle before).
void SessionLoop::settle(std::chrono::milliseconds limit) {
    if (!relay_) {
        session().wait_idle(limit);
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto asked = [&] { return relay_->pending(); };
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        bool idle = session().wait_idle(std::max(left, std::chrono::milliseconds(0)), asked);
        relay_->serve();
        if (idle || std::chrono::steady_clock::now() >= deadline) return;
    }
}

void SessionLoop::present() {
    holding_session(session(), kHoldLimit, [&](Session& s) { bridge_->present(s); });
}

bool SessionLoop::present_all(const display::Box& part) {
    return holding_session(session(), kHoldLimit,
                           [&](Session& s) { bridge_->present_all(s, part); });
}

void SessionLoop::show_cursor() {
    DisplayBridge::Cursor cursor;
    bool had =
        holding_session(session(), kHoldLimit, [&](Session& s) { cursor = bridge_->cursor(s); });
    if (!had) {
        cursor_changed_ = true;  // shown once the session is had again
        return;
    }
    backend_->show_cursor(cursor.picture ? &*cursor.picture : nullptr, cursor.visible);
}

// Ctrl+C asks, as a user ending Windows does, and may be called off; the host going down does
// not ask. True when a signal came.
bool SessionLoop::take_signal() {
    int sig = signals_.take();
    if (!sig) return false;
    auto reason = sig == SIGINT ? Session::EndReason::user_asked : Session::EndReason::host_down;
    end_session(session(), reason);
    return true;
}

void SessionLoop::follow_cursor() {
    if (cursor_changed_.exchange(false)) show_cursor();
    if (pointer_warped_.exchange(false)) {
        std::lock_guard lock(pointer_mutex_);
        backend_->warp_pointer(warp_to_.x, warp_to_.y);
    }
}

// One input event to the session; false when a program held the session (the event waits).
bool SessionLoop::deliver(const display::Event& e) {
    return holding_session(session(), kHoldLimit, [&](Session& s) { bridge_->deliver(s, e); });
}

void SessionLoop::deliver_input() {
    backend_->pump(events_, 0);
    if (relay_) relay_->serve();
    size_t delivered = 0;
    for (size_t i = 0; i < events_.size(); delivered = ++i) {
        const display::Event& e = events_[i];
        // Moves that another move follows at once are dropped, as Windows keeps only the latest
        // mouse position in its queue.
        if (e.kind == display::Event::Kind::mouse_move && i + 1 < events_.size() &&
            events_[i + 1].kind == display::Event::Kind::mouse_move)
            continue;
        if (e.kind == display::Event::Kind::quit) {
            end_session(session(), Session::EndReason::user_asked);
            delivered = events_.size();  // what came after the close is not delivered
            break;
        }
        if (e.kind == display::Event::Kind::repaint) {
            if (!present_all({e.x, e.y, e.x + e.width, e.y + e.height}))
                break;  // shown in a later round, in its order
            continue;
        }
        if (e.kind == display::Event::Kind::monitors_changed) {
            std::string fault = session().set_monitors(
                session_monitors(*backend_, options_.screen_width, options_.screen_height));
            if (!fault.empty()) session().log("the display's monitors are not followed: " + fault);
            settle(kInputSettle);
            present();
            continue;
        }
        if (!deliver(e)) break;
        // One input message at a time: the next one comes when this one is handled, so
        // GetKeyState answers as of the message being handled.
        settle(kInputSettle);
        present();
    }
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(delivered));
}

// Every program has ended: so does the session.
void SessionLoop::end_when_no_program_is_left() {
    if (command_.programs.empty()) return;
    size_t tasks = 1;
    holding_session(session(), kHoldLimit, [&](Session& s) { tasks = s.live_task_count(); });
    if (tasks == 0) session().end(Session::EndReason::host_down);
}

// Waits for work: input from the display, a wake (a signal, a cursor change, news from the
// session once `armed` by arm_host_wake), or the next due timer of the system's own queue.
void SessionLoop::sleep(bool armed) {
    // A present reads the display's replies and with them the input that came meanwhile, which
    // the descriptor no longer shows: what the display holds already is taken first.
    backend_->pump(events_, 0);
    if (!events_.empty() || (relay_ && relay_->pending())) return;
    int input = backend_->input_descriptor();
    std::optional<std::uint64_t> due;
    if (armed && !options_.virtual_clock)
        armed = holding_session(session(), kHoldLimit,
                                [&](Session& s) { due = next_timer_due(s.user(), nullptr); });
    itimerspec spec{};
    if (due) {
        auto at = session().clock_point(*due).time_since_epoch();
        auto s = std::chrono::duration_cast<std::chrono::seconds>(at);
        spec.it_value.tv_sec = static_cast<time_t>(s.count());
        spec.it_value.tv_nsec =
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(at - s).count());
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    }
    if (timer_fd_ >= 0) timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    pollfd fds[3] = {{signals_.waker().fd(), POLLIN, 0}, {timer_fd_, POLLIN, 0}, {-1, POLLIN, 0}};
    if (input >= 0) fds[2].fd = input;
    // Without the session's news (another thread held the session all the while: a program
    // that does not yield, or the end of the session), the loop looks again after a while.
    bool ask = !armed || input == display::Backend::kPumpForInput || signals_.waker().fd() < 0;
    int timeout = ask ? kPumpInterval_ms : -1;
    if (timer_fd_ < 0 && due) {
        // No timer descriptor: the wait itself ends when the timer is due.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(session().clock_point(*due) -
                                                               std::chrono::steady_clock::now());
        int left = static_cast<int>(std::clamp<long long>(ms.count(), 0, INT_MAX));
        timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    while (::poll(fds, 3, timeout) < 0 && errno == EINTR) {
    }
    // Awake: news from the session until the next arm is seen by the round that follows, and
    // would only make the sleep after it end at once for another round.
    session().disarm_host_wake();
    signals_.waker().drain();
    if (fds[1].revents) {
        std::uint64_t n = 0;
        (void)!read(timer_fd_, &n, sizeof n);
    }
}

void SessionLoop::round() {
    if (take_signal()) return;
    follow_cursor();
    deliver_input();
    if (session().has_ended()) return;
    // From here on, news from the session wakes the sleep below: what comes after the session
    // was last looked at is not missed.
    bool armed = holding_session(session(), kHoldLimit, [](Session& s) { s.arm_host_wake(); });
    settle(kRoundSettle);
    present();
    end_when_no_program_is_left();
    if (session().has_ended()) return;
    sleep(armed);
}

int SessionLoop::finish() {
    // A program that still holds the session was left behind by the end (the log says which):
    // the process goes without waiting for it, which taking the session down would do.
    // Another thread of the host (a control request) may hold the session for a moment: only a
    // session held for a whole second counts as held by a program.
    size_t left = 1;
    for (int tries = 0; tries < 10; ++tries) {
        if (holding_session(session(), kHoldLimit, [&](Session& s) { left = s.live_task_count(); }))
            break;
    }
    if (left > 0) {
        error_line("a program did not end and was left behind");
        std::fflush(nullptr);
        std::_Exit(cli::kExitFailure);
    }
    if (!server_->stop()) {
        // A control request is still inside the session (its program was left behind): the
        // session is not taken down under it. Everything was saved by the end.
        error_line("a control request did not finish; the session is left to the process's exit");
        std::fflush(nullptr);
        std::_Exit(cli::kExitOk);
    }
    server_.reset();
    return cli::kExitOk;
}

int SessionLoop::run() {
    if (!start()) return cli::kExitFailure;
    present();
    backend_->show();
    while (!session().has_ended()) round();
    return finish();
}

}  // namespace

int run_session(const cli::Command& command, Signals& signals) {
    SessionLoop loop(command, signals);
    return loop.run();
}

}  // namespace w16
