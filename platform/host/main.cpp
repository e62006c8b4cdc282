// The w16 command: runs a session (w16 run), drives a running one (w16 ctl), and, named
// vornalis or telmira, starts that program in the running session or in a new one.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "display/backend.h"
#include "display/clipboard_relay.h"
#include "gdi/screen_dc.h"
#include "host/command_line.h"
#include "host/control_commands.h"
#include "host/control_server.h"
#include "core/session.h"
#include "host/session_host.h"
#include "core/tasks.h"
#include "user/clipboard.h"
#include "user/icon.h"
#include "user/input.h"
#include "user/input_state.h"

namespace {

using namespace w16;
namespace cli = w16::cli;

DWORD host_ms() {
    using namespace std::chrono;
    return static_cast<DWORD>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void error_line(const std::string& text) {
    std::fprintf(stderr, "w16: %s\n", text.c_str());
}

// The name the command was started under: "w16" for the command itself (and any name that
// starts so), else a program name: a link named vornalis starts VORNALIS.
std::string base_name(const char* argv0) {
    std::string s = argv0 ? argv0 : "w16";
    if (auto slash = s.rfind('/'); slash != std::string::npos) s = s.substr(slash + 1);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (s.empty() || s.starts_with("w16")) return "w16";
    return s;
}

int run_ctl(const cli::Command& c) {
    std::vector<std::string> words = c.words;
    std::string file;
    if (words[0] == "screenshot") {
        // An empty name would write nothing and still report success.
        if (words.size() != 2 || words[1].empty()) {
            error_line("usage: w16 ctl screenshot FILE.png");
            return cli::kExitUsage;
        }
        file = words[1];
        words.resize(1);  // the picture comes back here; this side writes the file
    }
    std::string err;
    bool not_running = false;
    auto reply = control::request(c.session, words, &err, &not_running);
    if (!reply) {
        error_line(err);
        return not_running ? cli::kExitNoSession : cli::kExitFailure;
    }
    for (const auto& line : reply->lines) std::printf("%s\n", line.c_str());
    if (!reply->ok) {
        error_line(reply->error);
        return cli::kExitFailure;
    }
    if (!file.empty()) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reply->payload.data(), static_cast<std::streamsize>(reply->payload.size()));
        out.close();
        if (!out) {
            error_line("cannot write " + file);
            return cli::kExitFailure;
        }
    }
    return cli::kExitOk;
}

// Signals that end the session, taken by one thread of their own.
struct Signals {
    sigset_t set;
    std::atomic<int> pending{0};
    std::thread thread;
    std::atomic<bool> stop{false};
    DisplayBackend* backend = nullptr;

    Signals() {
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
        sigset_t block = set;
        sigaddset(&block, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &block, nullptr);  // before any other thread exists
    }
    void start(DisplayBackend* b) {
        backend = b;
        thread = std::thread([this] {
            for (;;) {
                int sig = 0;
                if (sigwait(&set, &sig) != 0) continue;
                if (stop) return;
                pending = sig;
                backend->wake();
            }
        });
    }
    ~Signals() {
        if (thread.joinable()) {
            stop = true;
            pthread_kill(thread.native_handle(), SIGHUP);
            thread.join();
        }
    }
};

// How long the first picture may take before the window shows whatever is painted by then.
constexpr auto kFirstPictureLimit = std::chrono::milliseconds(250);
// How long the session loop waits for the session before it goes back to the signals and the
// display: a program that never yields holds the session, and SIGTERM must still end it.
constexpr auto kHoldLimit = std::chrono::milliseconds(100);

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

int run_session(const cli::Command& c, Signals& signals) {
    SessionOptions options = c.options;
    std::string title = "w16: " + options.name;

    // Everything the session's callbacks reach outlives the session: it is declared first.
    std::unique_ptr<DisplayBackend> backend;
    // The cursor: SetCursor and ShowCursor run on task threads; the display shows the change
    // on this thread, at once. Changes made before the display is open are shown when it is.
    std::atomic<DisplayBackend*> display{nullptr};
    std::atomic<bool> cursor_changed{true};
    std::atomic<bool> pointer_warped{false};
    std::mutex pointer_mutex;
    POINT warp_to{0, 0};
    auto wake = [&] {
        if (DisplayBackend* d = display.load()) d->wake();
    };
    // Requests wait until the named programs have started, so the first one already sees them.
    std::mutex ready_mutex;
    std::condition_variable ready_cv;
    bool ready = false;
    auto set_ready = [&] {
        std::lock_guard lock(ready_mutex);
        ready = true;
        ready_cv.notify_all();
    };

    // The session, its control socket and its programs are made on a thread of their own while
    // this one opens the display: each takes tens of milliseconds, and neither needs the other
    // before the first picture is shown.
    std::optional<Session> made;
    std::unique_ptr<SessionHost> host;
    control::Handler commands;
    auto handler = [&](const std::vector<std::string>& words) {
        {
            std::unique_lock lock(ready_mutex);
            ready_cv.wait(lock, [&] { return ready; });
        }
        return commands(words);
    };
    std::unique_ptr<control::Server> server;
    std::string start_error;
    std::thread maker([&, session_options = options] {
        Session& session = made.emplace(session_options);
        host = make_session_host(session);
        commands = make_control_handler(*host);
        server = control::Server::start(session_options.name, handler, &start_error);
        if (!server) return;
        host->with_session([&](Session& s) {
            InputState& in = input_state(s);
            in.on_cursor = [&](const CursorShown&) {
                cursor_changed = true;
                wake();
            };
            in.on_cursor_moved = [&](POINT p) {
                {
                    std::lock_guard lock(pointer_mutex);
                    warp_to = p;
                    pointer_warped = true;
                }
                wake();
            };
        });
        for (const auto& program : c.programs) {
            UINT r = session.start(program);
            if (r <= 32) {
                start_error = "cannot start " + program +
                              (r == 2    ? ": no such program"
                               : r == 11 ? ": not a program"
                                         : "") +
                              " (WinExec error " + std::to_string(r) + ")";
                return;
            }
        }
        session.wait_idle(kFirstPictureLimit);  // the first picture, painted whole
    });

    std::string why, display_error;
    if (!options.headless) {
        if (display_reachable()) {
            // A display that is set and does not answer is a failure, not a reason to run
            // where no one sees the session.
            backend = make_sdl_display(options.screen_width, options.screen_height, options.scale,
                                       title, &why);
            if (!backend) display_error = why + " (--headless runs without a display)";
        } else {
            std::fprintf(stderr,
                         "w16: no display reachable (no X11 or Wayland display is set); session "
                         "'%s' runs headless: look at it with 'w16 ctl --session %s screenshot "
                         "FILE.png', end it with Ctrl+C\n",
                         options.name.c_str(), options.name.c_str());
            options.headless = true;
        }
    }
    if (!backend) backend = make_headless_display();
    maker.join();
    Session& session = *made;
    if (!display_error.empty()) start_error = display_error;
    if (!start_error.empty()) {
        error_line(start_error);
        session.end(Session::EndReason::host_down);
        set_ready();
        server.reset();
        return cli::kExitFailure;
    }
    display = backend.get();
    signals.start(backend.get());
    // The desktop's clipboard is the session's, served on this thread, which pumps the display.
    std::shared_ptr<ClipboardRelay> relay;
    if (backend->has_clipboard()) {
        relay = std::make_shared<ClipboardRelay>(session, *backend);
        if (!holding_session(session, std::chrono::seconds(1),
                             [&](Session& s) { set_desktop_clipboard(s, relay); }))
            error_line("a program holds the session: the desktop's clipboard is not reached");
    }
    // Waits up to `limit` for the session to be idle, serving meanwhile what tasks ask of the
    // clipboard (a task that pastes waits for its answer, so the session is not idle before).
    auto settle = [&](std::chrono::milliseconds limit) {
        if (!relay) {
            session.wait_idle(limit);
            return;
        }
        auto deadline = std::chrono::steady_clock::now() + limit;
        auto asked = [&] { return relay->pending(); };
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            bool idle = session.wait_idle(std::max(left, std::chrono::milliseconds(0)), asked);
            relay->serve();
            if (idle || std::chrono::steady_clock::now() >= deadline) return;
        }
    };
    set_ready();
    bool had_programs = !c.programs.empty();

    std::vector<DisplayEvent> events;
    auto present = [&] {
        holding_session(*made, kHoldLimit, [&](Session& s) {
            Region dirty = take_dirty(s);
            if (dirty.empty()) return;
            const Surface& screen = w16::screen(s);
            std::vector<Box> boxes = dirty.boxes();
            backend->present(
                PixelView{screen.pixels.data(), screen.width, screen.height, screen.width}, boxes);
        });
    };
    auto present_all = [&] {
        return holding_session(*made, kHoldLimit, [&](Session& s) {
            const Surface& screen = w16::screen(s);
            Box all{0, 0, screen.width, screen.height};
            backend->present(
                PixelView{screen.pixels.data(), screen.width, screen.height, screen.width},
                std::span<const Box>(&all, 1));
        });
    };
    auto show_cursor = [&] {
        std::optional<IconImage> image;
        bool visible = true;
        bool had = holding_session(*made, kHoldLimit, [&](Session& s) {
            InputState& in = input_state(s);
            visible = in.show_count >= 0 && (in.cursor || !in.cursor_set);
            if (const IconImage* img = in.cursor ? find_icon_image(s, in.cursor) : nullptr)
                image = *img;
        });
        if (!had) {
            cursor_changed = true;  // shown once the session is had again
            return;
        }
        backend->show_cursor(image ? &*image : nullptr, visible);
    };
    present();
    backend->show();
    while (!session.has_ended()) {
        if (int sig = signals.pending.exchange(0)) {
            // Ctrl+C asks, as a user ending Windows does, and may be called off; the host going
            // down does not ask.
            auto reason =
                sig == SIGINT ? Session::EndReason::user_asked : Session::EndReason::host_down;
            end_session(session, reason);
            continue;
        }
        if (cursor_changed.exchange(false)) show_cursor();
        if (pointer_warped.exchange(false)) {
            std::lock_guard lock(pointer_mutex);
            backend->warp_pointer(warp_to.x, warp_to.y);
        }
        // Input that could not be delivered yet (a program held the session) waits in `events`
        // for the next round, in its order.
        backend->pump(events, 10);
        if (relay) relay->serve();
        size_t delivered = 0;
        for (size_t i = 0; i < events.size(); delivered = ++i) {
            const DisplayEvent& e = events[i];
            // Moves that another move follows at once are dropped, as Windows keeps only the
            // latest mouse position in its queue.
            if (e.kind == DisplayEvent::Kind::mouse_move && i + 1 < events.size() &&
                events[i + 1].kind == DisplayEvent::Kind::mouse_move)
                continue;
            if (e.kind == DisplayEvent::Kind::quit) {
                end_session(session, Session::EndReason::user_asked);
                delivered = events.size();  // what came after the close is not delivered
                break;
            }
            if (e.kind == DisplayEvent::Kind::repaint) {
                if (!present_all()) break;  // shown in a later round, in its order
                continue;
            }
            // Message times come from the session's clock; with the virtual clock, which stands
            // still between commands, a person's clicks are timed by the host's clock so that
            // double clicks still need to be quick.
            POINT pt{static_cast<INT>(e.x), static_cast<INT>(e.y)};
            bool had = holding_session(*made, kHoldLimit, [&](Session& s) {
                DWORD now = options.virtual_clock ? host_ms() : static_cast<DWORD>(s.now_ms());
                switch (e.kind) {
                    case DisplayEvent::Kind::mouse_move:
                        deliver_mouse_move(s, pt, now);
                        break;
                    case DisplayEvent::Kind::button_down:
                    case DisplayEvent::Kind::button_up:
                        deliver_mouse_button(s, e.button, e.kind == DisplayEvent::Kind::button_down,
                                             pt, now);
                        break;
                    case DisplayEvent::Kind::key_down:
                    case DisplayEvent::Kind::key_up:
                        deliver_key(s, e.vkey, e.kind == DisplayEvent::Kind::key_down, now,
                                    e.text_follows);
                        break;
                    case DisplayEvent::Kind::text:
                        deliver_text(s, e.text, now);
                        break;
                    case DisplayEvent::Kind::quit:
                    case DisplayEvent::Kind::repaint:
                        break;
                }
            });
            if (!had) break;
            // One input message at a time: the next one comes when this one is handled, so
            // GetKeyState answers as of the message being handled.
            settle(std::chrono::milliseconds(250));
            present();
        }
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(delivered));
        if (session.has_ended()) break;
        settle(std::chrono::milliseconds(5));
        present();
        size_t tasks = 1;
        holding_session(session, kHoldLimit, [&](Session& s) { tasks = s.live_task_count(); });
        if (had_programs && tasks == 0) {
            // Every program has ended: so does the session.
            session.end(Session::EndReason::host_down);
        }
    }
    // A program that still holds the session was left behind by the end (the log says which):
    // the process goes without waiting for it, which taking the session down would do.
    // Another thread of the host (a control request) may hold the session for a moment: only a
    // session held for a whole second counts as held by a program.
    size_t left = 1;
    for (int tries = 0; tries < 10; ++tries) {
        if (holding_session(session, kHoldLimit, [&](Session& s) { left = s.live_task_count(); }))
            break;
    }
    if (left > 0) {
        error_line("a program did not end and was left behind");
        std::fflush(nullptr);
        std::_Exit(cli::kExitFailure);
    }
    server.reset();
    return cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    Signals signals;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string invoked = base_name(argc > 0 ? argv[0] : nullptr);
    cli::Command c = cli::parse(args, invoked);
    switch (c.kind) {
        case cli::Command::Kind::help:
            std::fputs(cli::usage().c_str(), stdout);
            return cli::kExitOk;
        case cli::Command::Kind::version:
            std::printf("w16 0.1.0\n");
            return cli::kExitOk;
        case cli::Command::Kind::error:
            error_line(c.error);
            return cli::kExitUsage;
        case cli::Command::Kind::ctl:
            return run_ctl(c);
        case cli::Command::Kind::launch: {
            std::string err;
            bool not_running = false;
            auto reply = control::request(c.session, {"exec", c.programs[0]}, &err, &not_running);
            if (!reply && not_running) return run_session(c, signals);
            if (!reply) {
                error_line(err);
                return cli::kExitFailure;
            }
            if (!reply->ok) {
                error_line(reply->error);
                return cli::kExitFailure;
            }
            long result =
                reply->lines.empty() ? 0 : std::strtol(reply->lines[0].c_str(), nullptr, 10);
            if (result <= 32) {
                error_line("cannot start " + c.programs[0] + " in session '" + c.session +
                           "' (WinExec error " + std::to_string(result) + ")");
                return cli::kExitFailure;
            }
            return cli::kExitOk;
        }
        case cli::Command::Kind::run:
            return run_session(c, signals);
    }
    return cli::kExitUsage;
}
