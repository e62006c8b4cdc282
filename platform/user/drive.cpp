// The driving API of the session (core/session.h): what the host, the control socket and the
// tests do to a session as the system, made here, on top of the windows.
#include <algorithm>

#include "core/session.h"
#include "core/tasks.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"

namespace w16 {

namespace {
// A task that has not ended must be parked and have no work, and the system's own queue must be
// empty too. A task in another state counts as busy even with nothing queued.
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
        // On the real clock the sleep ends at the next timer if that comes before the deadline. On
        // the virtual clock timers come due only through advance_clock_to, which notifies, so
        // there is no time to compute.
        auto until = deadline;
        if (!options_.virtual_clock) {
            if (auto due = next_timer_due(user(), nullptr))
                until = std::min(until, clock_point(*due));
        }
        std::cv_status waited;
        // If this entry took the lock itself, getting it back after the sleep is bounded by the
        // same deadline; otherwise the wait uses the lock as it is.
        if (entry.took_lock()) {
            RelockBy relock{entry.lock(), deadline};
            waited = parked_.wait_until(relock, until);
            if (relock.lost) return false;  // a task holds the session: not idle
        } else {
            waited = parked_.wait_until(entry.lock(), until);
        }
        // A timeout before the deadline only means that a timer is due, so the loop goes round to
        // pump it. Past the deadline, one last pump decides the answer.
        if (waited == std::cv_status::timeout && std::chrono::steady_clock::now() >= deadline) {
            pump_system(*this);
            return session_idle(*this);
        }
    }
}

bool advance_clock_to(Session& s, std::uint64_t ms) {
    // The time is set before the timers are refreshed, so that they are judged by the new time. It
    // is not checked against the old one; advance() keeps it from running backwards.
    s.virtual_ms_ = ms;
    refresh_timers(s);
    s.notify();
    return true;
}

// Walks from timer to timer and lets the session settle at each stop, so handlers see the time
// their timer was due. From 100, with timers due at 130 and 150, advance(100) stops at 130, 150
// and 200.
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
        for (auto& t : user().timers) {
            // Timers already marked ready are passed over; one that stays ready would otherwise be
            // picked again and again, and the target never reached.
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
        // mktime normalises its argument, so 30 February comes back as a day in March; comparing
        // the copy with the wanted date rejects it.
        std::tm check = want;
        std::time_t t_want = std::mktime(&check);
        if (t_want == static_cast<std::time_t>(-1) || check.tm_year != want.tm_year ||
            check.tm_mon != want.tm_mon || check.tm_mday != want.tm_mday) {
            return false;
        }
        std::tm now_copy = now;
        now_copy.tm_isdst = -1;
        std::time_t t_now = std::mktime(&now_copy);
        // Both times went through mktime with daylight saving left for it to decide. The
        // difference adds to any earlier offset: two days ahead with no clock change adds 172800
        // seconds.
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
    // The idle test is the condition for giving up, and the optional result keeps an unanswered
    // send apart from an answer of 0.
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
            // Sleeps no longer than the next timer, then starts over; with none pending, or on the
            // virtual clock, only a notification ends the wait.
            if (auto due = next_timer_due(user(), nullptr)) {
                parked_.wait_until(entry.lock(), clock_point(*due));
                continue;
            }
        }
        parked_.wait(entry.lock());
    }
}

size_t Session::window_count() const {
    return parts_.user->windows.size();
}
size_t Session::timer_count() const {
    return parts_.user->timers.size();
}
}  // namespace w16
