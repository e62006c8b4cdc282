#include "core/session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "gdi/state.h"
#include "kernel/state.h"
#include "kernel/winexec.h"
#include "core/clock_watch.h"
#include "core/tasks.h"
#include "user/dialog_state.h"
#include "user/input_state.h"
#include "user/resource_state.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"

namespace w16 {

namespace {
constexpr size_t kKeptLogLines = 200;

// Local midnight of a YYYY-MM-DD text, or of today when the text is empty or not a date.
std::time_t midnight_of(const std::string& date) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    int y = 0, m = 0, d = 0;
    if (!date.empty() && std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) == 3) {
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
    }
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace

std::filesystem::path own_directory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

Session::Session(SessionOptions options) : options_(std::move(options)) {
    SessionBinding bind(*this);  // the states may call the API while they are made
    tasks_ = std::make_unique<TaskTable>();
    tasks_->system.handle = HTASK();
    tasks_->system.run = TaskRun::parked;
    if (auto dir = own_directory(); !dir.empty()) tasks_->program_dirs.push_back(dir);
    if (options_.virtual_clock) {
        virtual_base_ = midnight_of(options_.date);
    } else if (!options_.date.empty()) {
        date_offset_s_ = static_cast<std::int64_t>(midnight_of(options_.date)) -
                         static_cast<std::int64_t>(midnight_of(""));
    }
    kernel_ = std::make_unique<KernelState>(*this);
    gdi_ = std::make_unique<GdiState>(*this);
    input_ = std::make_unique<InputState>(*this);  // windows tell input when they go
    resources_ = std::make_unique<ResourceState>(*this);
    user_ = std::make_unique<UserState>(*this);
    exec_ = std::make_unique<ExecState>(*this);
    dialogs_ = std::make_unique<DialogState>(*this);
    // WinExec starts the session's own modules as tasks.
    exec_->set_module_starter(
        [this](std::string_view name, std::string_view tail, UINT show) -> std::optional<UINT> {
            Entry entry;
            WORD error = 2;
            Module* m = load_module(*this, std::string(name), &error);
            if (!m) {
                if (error == 2) return std::nullopt;
                return error;
            }
            if (tasks_->ending) return 0;
            return static_cast<WORD>(start_task(entry, *m, std::string(tail), show));
        });
    if (!options_.virtual_clock) clock_watch_ = start_clock_watch(*this);
}

Session::~Session() {
    clock_watch_.reset();  // its thread takes the lock; stop it first
    SessionBinding bind(*this);
    bool hung = false;
    {
        Entry entry(std::chrono::milliseconds(options_.end_task_limit_ms));
        hung =
            !entry || !stop_all_tasks(entry, std::chrono::milliseconds(options_.end_task_limit_ms));
        if (!hung) destroy_all_windows(*this);
    }
    if (hung) {
        // A task still runs its code and may touch any state; leave everything to it rather
        // than free memory under it. The process is about to end in this case.
        log("a task did not end; its session is left in memory");
        for (auto& t : tasks_->tasks) {
            if (t->thread.joinable()) t->thread.detach();
        }
        (void)dialogs_.release();
        (void)exec_.release();
        (void)user_.release();
        (void)input_.release();
        (void)resources_.release();
        (void)gdi_.release();
        (void)kernel_.release();
        (void)tasks_.release();
        return;
    }
    for (auto& t : tasks_->tasks) {
        if (t->thread.joinable()) t->thread.join();
    }
    dialogs_.reset();
    exec_.reset();
    user_.reset();
    input_.reset();
    resources_.reset();
    gdi_.reset();
    kernel_.reset();
    unload_modules(*this);
    tasks_.reset();
}

void Session::log(std::string_view line) {
    std::lock_guard lock(log_mutex_);
    if (options_.log_to_stderr) {
        std::fprintf(stderr, "w16: %.*s\n", static_cast<int>(line.size()), line.data());
    }
    if (log_lines_.size() == kKeptLogLines) log_lines_.erase(log_lines_.begin());
    log_lines_.emplace_back(line);
}

std::vector<std::string> Session::log_lines() const {
    std::lock_guard lock(log_mutex_);
    return log_lines_;
}

std::uint64_t Session::now_ms() const {
    if (options_.virtual_clock) return virtual_ms_;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start_)
                                          .count());
}

std::tm Session::local_time() const {
    std::time_t t = options_.virtual_clock
                        ? virtual_base_ + static_cast<std::time_t>(virtual_ms_ / 1000)
                        : std::time(nullptr);
    t += static_cast<std::time_t>(date_offset_s_);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

void Session::add_program_directory(const std::filesystem::path& dir) {
    SessionBinding bind(*this);
    Entry entry;
    tasks_->program_dirs.push_back(dir);
}

WORD Session::start(std::string_view command_line, int show) {
    SessionBinding bind(*this);
    Entry entry;
    return start_program(entry, std::string(command_line), show);
}

namespace {
bool session_idle(Session& s) {
    for (auto& t : s.tasks().tasks) {
        if (t->run == TaskRun::ended) continue;
        if (t->run != TaskRun::parked || has_work(s, *t)) return false;
    }
    return !has_work(s, s.tasks().system);
}
}  // namespace

bool Session::wait_idle(std::chrono::milliseconds limit) {
    return wait_idle(limit, {});
}

bool Session::wait_idle(std::chrono::milliseconds limit, const std::function<bool()>& stop) {
    SessionBinding bind(*this);
    auto deadline = std::chrono::steady_clock::now() + limit;  // the wait for the lock counts
    Entry entry(limit);  // a task that never yields holds the session: not idle
    if (!entry) return false;
    for (;;) {
        pump_system(*this);
        reap_tasks(*this);
        if (tasks_->ending && !ended_) finish_end(entry);
        if (session_lock_lost()) return false;  // the end gave up on a task that holds it
        if (session_idle(*this)) return true;
        if (stop && stop()) return false;
        auto until = deadline;
        if (!options_.virtual_clock) {
            if (auto due = next_timer_due(*user_, nullptr))
                until = std::min(until, clock_point(*due));
        }
        std::cv_status waited;
        if (entry.took_lock()) {
            RelockBy relock{entry.lock(), deadline};
            waited = parked_.wait_until(relock, until);
            if (relock.lost) return false;  // a task holds the session: not idle
        } else {
            waited = parked_.wait_until(entry.lock(), until);
        }
        if (waited == std::cv_status::timeout && std::chrono::steady_clock::now() >= deadline) {
            pump_system(*this);
            return session_idle(*this);
        }
    }
}

bool advance_clock_to(Session& s, std::uint64_t ms) {
    s.virtual_ms_ = ms;
    refresh_timers(s);
    s.notify();
    return true;
}

bool Session::advance(std::uint64_t ms) {
    if (!options_.virtual_clock) return false;
    std::uint64_t target = 0;
    {
        SessionBinding bind(*this);
        Entry entry;
        target = virtual_ms_ + ms;
    }
    for (;;) {
        wait_idle();
        SessionBinding bind(*this);
        Entry entry;
        std::optional<std::uint64_t> next;
        for (auto& t : user_->timers) {
            if (!t.ready && t.due <= target && (!next || t.due < *next)) next = t.due;
        }
        if (!next) {
            advance_clock_to(*this, target);
            break;
        }
        advance_clock_to(*this, std::max(*next, virtual_ms_));
    }
    return wait_idle();
}

bool Session::set_date(int year, int month, int day) {
    SessionBinding bind(*this);
    {
        Entry entry;
        std::tm now = local_time();
        std::tm want = now;
        want.tm_year = year - 1900;
        want.tm_mon = month - 1;
        want.tm_mday = day;
        want.tm_isdst = -1;
        std::tm check = want;
        std::time_t t_want = std::mktime(&check);
        if (t_want == static_cast<std::time_t>(-1) || check.tm_year != want.tm_year ||
            check.tm_mon != want.tm_mon || check.tm_mday != want.tm_mday) {
            return false;
        }
        std::tm now_copy = now;
        now_copy.tm_isdst = -1;
        std::time_t t_now = std::mktime(&now_copy);
        date_offset_s_ += static_cast<std::int64_t>(t_want) - static_cast<std::int64_t>(t_now);
        send_to_top_level(*this, WM_TIMECHANGE, 0, 0);
    }
    return true;
}

LRESULT Session::send_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    SessionBinding bind(*this);
    Entry entry;
    return send(*this, hwnd, message, wParam, lParam);
}

std::optional<LRESULT> Session::send_message_until_idle(HWND hwnd, UINT message, WPARAM wParam,
                                                        LPARAM lParam) {
    SessionBinding bind(*this);
    Entry entry;
    return send_unless(*this, hwnd, message, wParam, lParam,
                       [this] { return session_idle(*this); });
}

bool Session::post_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    SessionBinding bind(*this);
    Entry entry;
    return post(*this, hwnd, message, wParam, lParam);
}

void Session::run_until_end(bool until_no_task) {
    SessionBinding bind(*this);
    Entry entry;
    for (;;) {
        pump_system(*this);
        reap_tasks(*this);
        if (tasks_->ending && !ended_) finish_end(entry);
        if (ended_) return;
        if (until_no_task && live_task_count() == 0) return;
        if (!options_.virtual_clock) {
            if (auto due = next_timer_due(*user_, nullptr)) {
                parked_.wait_until(entry.lock(), clock_point(*due));
                continue;
            }
        }
        parked_.wait(entry.lock());
    }
}

std::vector<int> Session::exit_codes() const {
    return exit_codes_;
}

size_t Session::window_count() const {
    return user_->windows.size();
}
size_t Session::timer_count() const {
    return user_->timers.size();
}
size_t Session::live_task_count() const {
    return static_cast<size_t>(std::count_if(tasks_->tasks.begin(), tasks_->tasks.end(),
                                             [](auto& t) { return t->run != TaskRun::ended; }));
}

}  // namespace w16
