/*
 * Builds one session, answers for its clock, log and tasks, and takes it down. The constructor
 * settles the monitors and the date, lets the registered maker add the family parts, and starts
 * the clock watch last, so set_family_parts_maker has to be called before a session is made. The
 * destructor stops the watch, ends and joins the tasks, frees the owned parts and only then
 * unloads the program libraries. Calls that change the task table bind the session and hold its
 * lock through Entry.
 */
#include "core/session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/clock_watch.h"
#include "core/tasks.h"

namespace w16 {

namespace {
constexpr size_t kKeptLogLines = 200;

// Local midnight of a YYYY-MM-DD text, or of today when the text is empty or not a date.
std::time_t midnight_of(const std::string& date) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    int y = 0, m = 0, d = 0;
    // All three numbers are needed, but their ranges are not checked: mktime carries an excess
    // over, so 2023-02-30 becomes 2 March 2023.
    if (!date.empty() && std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) == 3) {
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
    }
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // The flag copied from today may be wrong for another date; -1 makes mktime work out daylight
    // saving time for the date itself.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

FamilyPartsMaker& parts_maker() {
    static FamilyPartsMaker maker = nullptr;
    return maker;
}

}  // namespace

// Gives an empty path when the link cannot be read; the constructor then adds no program
// directory.
std::filesystem::path own_directory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

void set_family_parts_maker(FamilyPartsMaker maker) {
    parts_maker() = maker;
}

// Returns an empty text when the monitors are usable, otherwise the reason they are not. A width
// and height of 0 mean that the screen follows the monitors: the primary is then not measured
// against a screen, but the box around all monitors is held to the pixel limit.
std::string monitors_fault(const std::vector<MonitorPlace>& monitors, int screen_width,
                           int screen_height) {
    if (monitors.empty()) return "no monitor";
    if (monitors.size() > 16) return "more than 16 monitors";
    int primaries = 0;
    for (const MonitorPlace& m : monitors) {
        if (m.right <= m.left || m.bottom <= m.top) return "a monitor of no pixels";
        // Screen coordinates are 16-bit.
        if (m.left < -32768 || m.top < -32768 || m.right > 32767 || m.bottom > 32767)
            return "a monitor beyond -32768..32767";
        if (!m.primary) continue;
        ++primaries;
        if (m.left != 0 || m.top != 0) return "the primary monitor is not at 0,0";
        if ((screen_width > 0 || screen_height > 0) &&
            (m.right > screen_width || m.bottom > screen_height))
            return "the primary monitor is larger than the screen (" +
                   std::to_string(screen_width) + "x" + std::to_string(screen_height) + ")";
    }
    if (primaries != 1) return "not one primary monitor";
    // A screen that follows the monitors is as large as the box around them: its pixels, and
    // those the display keeps of it, are had for it.
    if (screen_width <= 0 && screen_height <= 0) {
        const MonitorPlace box = monitors_box(monitors);
        // The product needs 64 bits: coordinates within the range checked above allow a box of
        // 65535 x 65535, which is 4294836225 pixels and too many for a 32-bit int.
        if (static_cast<long long>(box.right - box.left) * (box.bottom - box.top) >
            kMostScreenPixels)
            return "the monitors span more than " + std::to_string(kMostScreenPixels) + " pixels";
    }
    return {};
}

// Monitors 0,0 to 1920,1080 and -1280,0 to 0,1024 give the box -1280,0 to 1920,1080, so its left
// and top can be negative. The box never counts as primary.
MonitorPlace monitors_box(const std::vector<MonitorPlace>& monitors) {
    if (monitors.empty()) return {};
    MonitorPlace box = monitors.front();
    box.primary = false;
    for (const MonitorPlace& m : monitors) {
        box.left = std::min(box.left, m.left), box.top = std::min(box.top, m.top);
        box.right = std::max(box.right, m.right), box.bottom = std::max(box.bottom, m.bottom);
    }
    return box;
}

Session::Session(SessionOptions options) : options_(std::move(options)) {
    SessionBinding bind(*this);  // the states may call the API while they are made
    tasks_ = std::make_unique<TaskTable>();
    monitors_ = options_.monitors;
    const bool follows = options_.screen_follows_monitors;
    if (std::string why = monitors_fault(monitors_, follows ? 0 : options_.screen_width,
                                         follows ? 0 : options_.screen_height);
        !why.empty()) {
        if (!monitors_.empty()) log("the display's monitors are not followed: " + why);
        // The fallback is one primary monitor over the whole configured screen. An empty list
        // comes here without a log line, since it only means that no monitors were given.
        monitors_ = {{0, 0, options_.screen_width, options_.screen_height, true}};
    }
    // Puts the primary monitor at the front and keeps the others in their given order.
    std::stable_partition(monitors_.begin(), monitors_.end(),
                          [](const MonitorPlace& m) { return m.primary; });
    screen_ = follows ? monitors_box(monitors_)
                      : MonitorPlace{0, 0, options_.screen_width, options_.screen_height, false};
    tasks_->system.handle = HTASK();
    tasks_->system.run = TaskRun::parked;
    if (auto dir = own_directory(); !dir.empty()) tasks_->program_dirs.push_back(dir);
    if (options_.virtual_clock) {
        // A virtual clock starts at 00:00:00 of the chosen day.
        virtual_base_ = midnight_of(options_.date);
    } else if (!options_.date.empty()) {
        // The real clock keeps its time of day and is shifted by the distance between two
        // midnights: a date two days ahead gives 172800 seconds, unless daylight saving time
        // changes in between.
        date_offset_s_ = static_cast<std::int64_t>(midnight_of(options_.date)) -
                         static_cast<std::int64_t>(midnight_of(""));
    }
    if (FamilyPartsMaker make = parts_maker()) make(*this);
    // Comes last because the new thread may call into the session at once, and by now the tasks
    // and the family parts exist.
    if (!options_.virtual_clock) clock_watch_ = start_clock_watch(*this);
}

// Under the session lock the wake is put off until the unlock, as woken threads would otherwise
// run straight into the held mutex.
void Session::notify() {
    if (holds_session_lock(*this)) {
        mutex_.wake_at_unlock(true);
    } else {
        changed_.notify_all();
        parked_.notify_all();
    }
    wake_host();
}

// Leaves threads that wait on changed_ asleep; notify wakes both groups.
void Session::notify_parked() {
    if (holds_session_lock(*this))
        mutex_.wake_at_unlock(false);
    else
        parked_.notify_all();
    wake_host();
}

Session::~Session() {
    clock_watch_.reset();  // its thread takes the lock; stop it first
    SessionBinding bind(*this);
    bool hung = false;
    {
        // Both the wait for the lock and the wait for the tasks are bounded, so a task that never
        // lets go of the lock cannot block the destructor forever.
        Entry entry(std::chrono::milliseconds(options_.end_task_limit_ms));
        hung =
            !entry || !stop_all_tasks(entry, std::chrono::milliseconds(options_.end_task_limit_ms));
        if (!hung && calls_.tearing_down) calls_.tearing_down(*this);
    }
    if (hung) {
        // A task still runs its code and may touch any state; leave everything to it rather
        // than free memory under it. The process is about to end in this case.
        log("a task did not end; its session is left in memory");
        for (auto& t : tasks_->tasks) {
            if (t->thread.joinable()) t->thread.detach();
        }
        // Drops the records without calling their free functions, because the running task may
        // still use those parts.
        owned_.clear();
        (void)tasks_.release();
        return;
    }
    // Joined after the Entry above has gone out of scope, so a thread that needs the lock to
    // finish can get it.
    for (auto& t : tasks_->tasks) {
        if (t->thread.joinable()) t->thread.join();
    }
    while (!owned_.empty()) {
        // Copied and removed before its free function runs, so that function may change owned_
        // itself. The part added last is freed first.
        Owned last = owned_.back();
        owned_.pop_back();
        last.free(last.part);
    }
    parts_ = FamilyParts{};
    unload_modules(*this);
    tasks_.reset();
}

void Session::log(std::string_view line) {
    // The log has a mutex of its own, so a line can be written with or without the session lock.
    std::lock_guard lock(log_mutex_);
    if (options_.log_to_stderr) {
        // A string_view need not end in a zero byte, hence the explicit length.
        std::fprintf(stderr, "w16: %.*s\n", static_cast<int>(line.size()), line.data());
    }
    // At 200 lines the oldest is dropped before the new one is added.
    if (log_lines_.size() == kKeptLogLines) log_lines_.erase(log_lines_.begin());
    log_lines_.emplace_back(line);
}

std::vector<std::string> Session::log_lines() const {
    std::lock_guard lock(log_mutex_);
    return log_lines_;
}

std::uint64_t Session::now_ms() const {
    if (options_.virtual_clock) return virtual_ms_;
    // The steady clock does not jump when the host's date is set, so intervals measured with it
    // stay true.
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

std::vector<int> Session::exit_codes() const {
    return exit_codes_;
}

// Leaves out tasks marked as ended, so the count can be smaller than the table.
size_t Session::live_task_count() const {
    return static_cast<size_t>(std::count_if(tasks_->tasks.begin(), tasks_->tasks.end(),
                                             [](auto& t) { return t->run != TaskRun::ended; }));
}

}  // namespace w16
