// The session: one running "Windows" in this process. Everything the platform keeps lives in a
// Session object; the API finds it through the calling thread (a task's thread, or a thread that
// bound a session with SessionBinding), so a test can run sessions one after another.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/descriptor_reserve.h"
#include "core/session_condition.h"
#include "w16/types.h"

namespace w16 {

// The state of each API family, defined in that family's own state.h. The core knows them only
// by name: the families make them (see FamilyParts below).
struct KernelState;    // kernel/state.h
struct UserState;      // user/state.h
struct GdiState;       // gdi/state.h
struct ResourceState;  // user/resource_state.h
struct InputState;     // user/input_state.h
struct ExecState;      // kernel/winexec.h
struct DialogState;    // user/dialog_state.h
struct TaskTable;      // core/tasks.h
struct Task;
class Entry;
struct ClockWatch;
class Session;

// What the core calls of the API families above it. The families fill it in as they make their
// parts of a session; each call is made with the session lock held, and one left empty is not
// made.
struct FamilyCalls {
    // A message that another task sent to `hwnd`, handled by its window procedure (USER).
    LRESULT (*call_sent)(Session&, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = nullptr;
    // When the next timer of `task` (null: of the system's own queue) is due on the session
    // clock, if it has one (USER).
    std::optional<std::uint64_t> (*next_timer_due)(Session&, const Task* task) = nullptr;
    // A task is about to wait for messages (KERNEL: its profile writes reach the disk).
    void (*task_waits)(Session&) = nullptr;
    // A task has ended: what it owned goes (USER: its windows and timers).
    void (*task_ended)(Session&, Task&) = nullptr;
    // The last instance of a module has ended (USER: its window classes go).
    void (*module_unused)(Session&, HINSTANCE module) = nullptr;
    // A task of `module` got its instance handle (USER: its resources are found through it).
    void (*instance_made)(Session&, HINSTANCE instance, HINSTANCE module) = nullptr;
    // A module was loaded with resources; false when they are malformed (USER).
    bool (*module_resources)(Session&, HINSTANCE module, const void* data, size_t size) = nullptr;
    // The host's clock was set (USER: WM_TIMECHANGE to every top-level window).
    void (*time_changed)(Session&) = nullptr;
    // The session goes and every task has ended (USER: every window goes).
    void (*tearing_down)(Session&) = nullptr;
    // Whether something was drawn on the screen that the host has not taken yet (GDI).
    bool (*screen_drawn)(Session&) = nullptr;
};

// The families' parts of a session, made as the session is made by the one maker the families
// registered (set_family_parts_maker, from a static object of the library), and taken down in
// the opposite order of their making when it goes.
struct FamilyParts {
    KernelState* kernel = nullptr;
    UserState* user = nullptr;
    GdiState* gdi = nullptr;
    ResourceState* resources = nullptr;
    InputState* input = nullptr;
    ExecState* exec = nullptr;
    DialogState* dialogs = nullptr;
};
using FamilyPartsMaker = void (*)(Session&);
void set_family_parts_maker(FamilyPartsMaker maker);

// The directory of the running executable (the w16 command's bin/); empty when unknown. The
// session looks for programs there.
std::filesystem::path own_directory();

// A monitor of the session, in screen coordinates: the primary monitor's top left is 0, 0 and
// its size is what HORZRES and VERTRES report; the others lie around it.
struct MonitorPlace {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool primary = false;
    friend bool operator==(const MonitorPlace&, const MonitorPlace&) = default;
};

// The most pixels a screen that follows its monitors has (8192 x 8192).
inline constexpr long long kMostScreenPixels = 8192LL * 8192;

// Why `monitors` cannot be the session's monitors, given the width and height of its screen
// (a primary that is not one at 0, 0, one larger than the screen, an empty one, or more than 16
// monitors); empty when they can. A width and height of 0: the screen follows the monitors, and
// a primary of any size fits, as long as the box around them has at most kMostScreenPixels.
std::string monitors_fault(const std::vector<MonitorPlace>& monitors, int screen_width,
                           int screen_height);

// The box around all of `monitors` (the virtual screen), as a place of no primary.
MonitorPlace monitors_box(const std::vector<MonitorPlace>& monitors);

struct SessionOptions {
    std::filesystem::path root;  // host directory of the C: drive; empty: the default place
    std::string name = "default";
    bool headless = false;
    // The Windows desktop in a window of its own (SDL2), not on the real desktop.
    bool window = false;
    bool virtual_clock = false;
    int screen_width = 1024;
    int screen_height = 768;
    // The monitors, as monitors_fault accepts them; empty: the screen is the one monitor.
    std::vector<MonitorPlace> monitors;
    // Whether the screen is the box around the monitors (from the left and top of the leftmost
    // and topmost monitor, which may lie at negative coordinates) and follows them when they
    // change; else it is screen_width x screen_height from 0, 0, whatever the monitors.
    bool screen_follows_monitors = false;
    int scale = 1;
    // Whether GDI keeps what drawing on the desktop covers of it: a display that shows the
    // session over a desktop of its own needs it; the others do not pay for it.
    bool desktop_coverage = false;
    // Where the screen's pixels live: memory of width x height pixels (rows width apart, black
    // at first) that the display reads as it is, kept by it until it is asked again or the
    // session ends; unset, or null from it: GDI keeps the pixels itself.
    std::function<std::uint32_t*(int width, int height)> screen_memory;
    std::string date;  // YYYY-MM-DD the session starts on; empty: the host's date
    std::string code_page = "CP932";
    bool log_to_stderr = true;
    // How long the end of the session waits for one task's answer, and then for the tasks to
    // finish, before it goes on without a task that does not respond.
    int end_answer_limit_ms = 2000;
    int end_task_limit_ms = 3000;
};

// The session lock. It counts how often it has been taken: while a thread holds it and the count
// stays the same, no other thread of the session has run since (the thread is still inside one
// time slice), which lets a cache skip looking again at what only another thread could change.
class SessionMutex {
  public:
    void lock() {
        m_.lock();
        ++taken_;
    }
    bool try_lock() {
        if (!m_.try_lock()) return false;
        ++taken_;
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& d) {
        if (!m_.try_lock_for(d)) return false;
        ++taken_;
        return true;
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& t) {
        if (!m_.try_lock_until(t)) return false;
        ++taken_;
        return true;
    }
    void unlock() {
        const bool changed = std::exchange(wake_changed_, false);
        const bool parked = std::exchange(wake_parked_, false);
        m_.unlock();
        if (changed) changed_->notify_all();
        if (parked) parked_->notify_all();
    }
    // How often the lock has been taken so far; read only by the thread that holds it.
    std::uint64_t taken() const { return taken_; }

    // A notify made by the thread that holds the lock wakes the waiters once it lets the lock
    // go: woken before, each could only go to sleep again until then.
    void wake_at_unlock(bool changed) {
        wake_parked_ = true;
        wake_changed_ = wake_changed_ || changed;
    }
    // Whether letting the lock go notifies changed(): a waiter's ticket taken before that
    // counts that notify, which is older than its wait.
    bool changed_at_unlock() const { return wake_changed_; }
    SessionMutex(SessionCondition& changed, SessionCondition& parked)
        : changed_(&changed), parked_(&parked) {}

  private:
    std::timed_mutex m_;  // timed: the end of the session does not wait for ever
    std::uint64_t taken_ = 0;
    SessionCondition* changed_;
    SessionCondition* parked_;
    bool wake_changed_ = false, wake_parked_ = false;  // read and written with the lock held
};

class Session {
  public:
    explicit Session(SessionOptions options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const SessionOptions& options() const { return options_; }

    KernelState& kernel() { return *parts_.kernel; }
    UserState& user() { return *parts_.user; }
    GdiState& gdi() { return *parts_.gdi; }
    ResourceState& resources() { return *parts_.resources; }
    InputState& input() { return *parts_.input; }
    ExecState& exec() { return *parts_.exec; }
    DialogState& dialogs() { return *parts_.dialogs; }
    // Null while the session is being made, before the dialog state exists.
    DialogState* dialogs_if_made() { return parts_.dialogs; }
    TaskTable& tasks() { return *tasks_; }
    FamilyCalls& families() { return calls_; }

    // For the families' maker: the parts, and the session's hold on each part made.
    FamilyParts& parts() { return parts_; }
    template <class T>
    T* own(std::unique_ptr<T> part) {
        T* p = part.release();
        owned_.push_back({p, [](void* q) { delete static_cast<T*>(q); }});
        return p;
    }

    // The session lock: held by whichever thread runs platform or program code (core/tasks.h
    // tells how tasks take turns). `changed()` is notified, lock held, whenever something that a
    // waiting thread may wait for has happened: a message queued, a reply made, a task ended.
    SessionMutex& mutex() { return mutex_; }
    SessionCondition& changed() { return changed_; }
    // Notified when a task parks: what the driving API waits on for idle.
    SessionCondition& parked() { return parked_; }
    // Both wake their waiters when the lock is let go, or at once from a thread without it.
    void notify();
    // Only the idle waiters and the host: the tasks have nothing new.
    void notify_parked();
    // The host's loop sleeps between rounds and is woken for news: after arm_host_wake() (lock
    // held), the next notify or wake_host calls `wake` once (lock held, so `wake` must not take
    // it).
    void set_host_wake(std::function<void()> wake) { host_wake_ = std::move(wake); }
    void arm_host_wake() { host_armed_.store(true, std::memory_order_relaxed); }
    // The host is awake and looks at the session again before it next arms the wake.
    void disarm_host_wake() { host_armed_.store(false, std::memory_order_relaxed); }
    void wake_host() {
        if (host_armed_.load(std::memory_order_relaxed) &&
            host_armed_.exchange(false, std::memory_order_relaxed) && host_wake_)
            host_wake_();
    }

    // -- Time. The session clock counts milliseconds from the start of the session: the host's
    // monotonic clock, or, with the virtual clock, only what advance() adds.
    std::uint64_t now_ms() const;
    // The host's monotonic time point of session clock time `ms` (real clock).
    std::chrono::steady_clock::time_point clock_point(std::uint64_t ms) const {
        return start_ + std::chrono::milliseconds(ms);
    }
    bool virtual_clock() const { return options_.virtual_clock; }
    // The session's local date and time: the host's (or, with the virtual clock, midnight of the
    // start date plus the clock) plus the offset that set_date() makes.
    std::tm local_time() const;

    // -- The driving API of the w16 command, the control socket and the tests. Every call may be
    // made from any thread that is not a task; each takes the session lock itself. USER makes
    // it (user/drive.cpp, user/end.cpp): it is the system's side of the windows.

    // Adds a directory where programs are looked for by name (the w16 command's own directory
    // is one from the start).
    void add_program_directory(const std::filesystem::path& dir);
    // Starts a program: the first word of the command line is a module name (VORNALIS or
    // VORNALIS.EXE, found in the program directories) or the path of a module file; the rest is
    // its command line. Returns what WinExec returns: the new instance handle (above 32), or 2
    // when no such program exists, 11 when the file is not a program, 8 (out of memory) when no
    // thread can be made for it.
    WORD start(std::string_view command_line, int show = 1 /* SW_SHOWNORMAL */);
    // Waits until the session is idle: every live task parked in a wait for messages with
    // nothing it could take (no sent or posted message, no quit, no window of its needing
    // WM_PAINT, no timer ready or due), no task starting or running, and the system's own queue
    // empty (the system's messages, the desktop's painting while no task hooks it, are handled
    // meanwhile on this thread). False when that has not happened within `limit` of real time
    // (a task that never yields).
    bool wait_idle(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The same, and also gives up (false) as soon as `stop()` holds: asked with the session lock
    // held, at the start and whenever parked() is notified. The host uses it to do, meanwhile,
    // what a task waits for from the host's own thread.
    bool wait_idle(std::chrono::milliseconds limit, const std::function<bool()>& stop);
    // Virtual clock only: moves the clock on by `ms`, stopping at each timer that comes due on
    // the way, in order, and waiting for idle after each, so every WM_TIMER is handled at its
    // own time. False with the real clock.
    bool advance(std::uint64_t ms);
    // Sets the session's local date (time of day kept) and sends WM_TIMECHANGE to every
    // top-level window. False for a date that does not exist.
    bool set_date(int year, int month, int day);
    // The session's monitors, the primary one first.
    std::vector<MonitorPlace> monitors() const;
    // Makes `monitors` the session's monitors and, when they differ from the ones before, sends
    // WM_DISPLAYCHANGE to every top-level window. The reason (monitors_fault) when they cannot
    // be, and nothing changes; empty when done.
    std::string set_monitors(std::vector<MonitorPlace> monitors);
    // A message from outside, as the system sends or posts it. The send waits for the result.
    LRESULT send_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The same for a caller that must not wait on a modal loop: the result, or nullopt when the
    // session became idle before the receiver answered (the receiver is in a modal loop of its
    // own, a message box, a menu or a dialog box, and waits for input); its answer is then not
    // waited for.
    std::optional<LRESULT> send_message_until_idle(HWND hwnd, UINT message, WPARAM wParam,
                                                   LPARAM lParam);
    bool post_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    enum class EndReason {
        user_asked,  // can be called off by a window answering 0 to WM_QUERYENDSESSION
        host_down,   // SIGTERM, SIGHUP: goes through whatever the windows answer
    };
    // Ends the session as Windows ends (user/end.cpp): true when it ended, false when a window
    // called it off. After the end no task runs and every profile is flushed, except when a task
    // holds the session and never yields: then the end gives up waiting for it after
    // end_answer_limit_ms + end_task_limit_ms, says so in the log and returns true, and the host
    // should end the process (destroying the session would wait for that task again).
    // When a window calls the end off, it is activated and brought to the front, so the user
    // sees what holds the end, and `called_off_by` gets its program's module name.
    bool end(EndReason reason, std::string* called_off_by = nullptr);
    bool has_ended() const { return ended_; }
    // Runs the system's own messages until the session has ended (by end(), from any thread)
    // or, when `until_no_task` is set, until no task is left either.
    void run_until_end(bool until_no_task = false);
    // Exit codes of the tasks that have ended, in the order they ended: the latest 256 (tests).
    std::vector<int> exit_codes() const;
    // Handles of live windows, timers and tasks (tests check that an ended task leaves none).
    size_t window_count() const;
    size_t timer_count() const;
    size_t live_task_count() const;

    // What the saves at the end may open when the process has run out of descriptors: given
    // back as the end goes ahead (user/end.cpp).
    DescriptorReserve& descriptor_reserve() { return descriptor_reserve_; }

    // Internal: marks the end done.
    void set_ended() { ended_ = true; }
    std::int64_t& date_offset_seconds() { return date_offset_s_; }
    // The monitors, lock held: never empty, the primary one first.
    const std::vector<MonitorPlace>& monitor_places() const { return monitors_; }
    // The screen (the framebuffer's place in screen coordinates), lock held: from 0, 0 of the
    // options' size, or the box around the monitors when the screen follows them.
    const MonitorPlace& screen_place() const { return screen_; }
    MonitorPlace& screen_place() { return screen_; }
    std::vector<MonitorPlace>& monitor_places() { return monitors_; }
    std::vector<int>& ended_exit_codes() { return exit_codes_; }

    // One line of the session's log: to standard error (unless turned off) and kept in memory,
    // where tests read it.
    void log(std::string_view line);
    std::vector<std::string> log_lines() const;

  private:
    SessionOptions options_;
    DescriptorReserve descriptor_reserve_;
    std::function<void()> host_wake_;
    std::atomic<bool> host_armed_ = false;
    SessionCondition changed_;
    SessionCondition parked_;
    SessionMutex mutex_{changed_, parked_};
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::vector<MonitorPlace> monitors_;
    MonitorPlace screen_;
    std::time_t virtual_base_ = 0;  // local midnight of the virtual clock's start date
    std::uint64_t virtual_ms_ = 0;
    std::int64_t date_offset_s_ = 0;
    std::atomic<bool> ended_ = false;
    std::vector<int> exit_codes_;
    mutable std::mutex log_mutex_;
    std::vector<std::string> log_lines_;
    FamilyParts parts_;
    FamilyCalls calls_;
    struct Owned {
        void* part;
        void (*free)(void*);
    };
    std::vector<Owned> owned_;  // in the order the parts were made
    std::unique_ptr<TaskTable> tasks_;
    std::unique_ptr<ClockWatch> clock_watch_;

    friend bool advance_clock_to(Session&, std::uint64_t);
};

// Sets the virtual clock to `ms` and marks the timers due then, without waiting for anything
// (the lock held). advance() is made of these.
bool advance_clock_to(Session& session, std::uint64_t ms);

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
