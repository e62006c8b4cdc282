// Timers on the session clock: SetTimer, KillTimer, and the WM_TIMER that GetMessage makes.
#include <algorithm>

#include "core/session.h"
#include "core/tasks.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/window.h"

namespace w16 {

// destroy_phase calls this before WM_DESTROY and free_window calls it again at the end, so a timer
// set by a handler in between goes too.
void kill_window_timers(Session& s, HWND hwnd) {
    std::erase_if(s.user().timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

// Takes the timers set without a window as well as those of windows, since a window's timer
// carries the task of its window.
void kill_task_timers(Session& s, Task& task) {
    std::erase_if(s.user().timers, [&](const Timer& t) { return t.task == &task; });
}

std::uint64_t refresh_timers(Session& s) {
    std::uint64_t now = s.now_ms();
    std::uint64_t next = UINT64_MAX;
    for (auto& t : s.user().timers) {
        // The due time moves on in whole intervals, keeping its phase: due at 1000 with interval
        // 100 and now 1250 gives 1300. SetTimer's minimum interval of 1 is what lets the loop end.
        if (!t.ready && t.due <= now) {
            // Windows keeps one WM_TIMER per timer at most: intervals missed meanwhile are lost.
            t.ready = true;
            while (t.due <= now) t.due += t.interval;
        }
        // Ready timers do not count here; UINT64_MAX means that no timer is still running towards
        // its due time.
        if (!t.ready) next = std::min(next, t.due);
    }
    return next;
}

// The first match in the order of the list wins. With remove false the timer stays ready, so the
// same WM_TIMER can be taken again; msg is written only on success.
bool take_timer(Session& s, Task* task, HWND filter, bool remove, MSG* msg) {
    for (auto& t : s.user().timers) {
        if (t.ready && t.task == task && (!filter || t.hwnd == filter)) {
            *msg = MSG{};
            msg->hwnd = t.hwnd;
            msg->message = WM_TIMER;
            msg->wParam = static_cast<WPARAM>(t.id);
            msg->lParam = reinterpret_cast<LPARAM>(t.proc);
            msg->time = static_cast<DWORD>(s.now_ms());
            if (remove) t.ready = false;
            return true;
        }
    }
    return false;
}

// A null task selects the system's timers. The result is empty when the task has no timer still
// waiting to come due.
std::optional<std::uint64_t> next_timer_due(const UserState& user, const Task* task) {
    std::optional<std::uint64_t> next;
    for (auto& t : user.timers) {
        if (t.task == task && !t.ready && (!next || t.due < *next)) next = t.due;
    }
    return next;
}

}  // namespace w16

using namespace w16;

UINT SetTimer(HWND hwnd, UINT id, UINT timeout, TIMERPROC proc) {
    Entry e;
    if (!e) return 0;
    Session& s = e.session();
    UserState& user = s.user();
    Task* task = e.task();
    if (hwnd) {
        Window* w = user.find(hwnd);
        if (!w) return 0;
        task = w->task;  // WM_TIMER goes to the queue of the window's task
    }
    UINT interval = std::max<UINT>(timeout, 1);
    std::uint64_t due = s.now_ms() + interval;
    if (hwnd) {
        for (auto& t : user.timers) {
            if (t.hwnd == hwnd && t.id == id) {  // the same timer again: it starts over
                t.interval = interval;
                t.proc = proc;
                t.due = due;
                t.ready = false;
                // An id of 0 is stored as 0 but reported as 1, since a result of 0 means failure.
                return id ? id : 1;
            }
        }
        user.timers.push_back(Timer{hwnd, id, interval, proc, task, due, false});
        s.notify();
        return id ? id : 1;
    }
    // Without a window the id is the system's choice.
    UINT fresh = 0;
    // Numbers run upwards and start again at 1 after wrapping. Zero and ids held by other
    // windowless timers are passed over; ids of window timers do not clash.
    for (;;) {
        fresh = user.next_timer_id++;
        if (user.next_timer_id == 0) user.next_timer_id = 1;
        bool used = std::any_of(user.timers.begin(), user.timers.end(),
                                [&](const Timer& t) { return !t.hwnd && t.id == fresh; });
        if (fresh && !used) break;
    }
    user.timers.push_back(Timer{HWND(), fresh, interval, proc, task, due, false});
    s.notify();
    return fresh;
}

// A WM_TIMER that is ready but not yet taken is lost with its timer, because the ready flag lives
// in the entry erased here.
BOOL KillTimer(HWND hwnd, UINT id) {
    Entry e;
    if (!e) return FALSE;
    auto& timers = e.session().user().timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end()) return FALSE;
    timers.erase(it);
    return TRUE;
}

DWORD GetTickCount() {
    Entry e;
    return e ? static_cast<DWORD>(e.session().now_ms()) : 0;
}

DWORD GetCurrentTime() {
    return GetTickCount();
}
