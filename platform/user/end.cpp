// The end of the session: WM_QUERYENDSESSION, WM_ENDSESSION, the tasks' end, the last flush.
#include <set>

#include "kernel/profile.h"
#include "core/session.h"
#include "core/tasks.h"
#include "user/activation.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/window.h"

namespace w16 {

namespace {
// The window that called the end off is shown: activated and in front, or, when it is not
// visible itself, the visible window it owns (a program's dialog). Its program's module name.
std::string show_caller(Session& s, HWND h) {
    HWND shown = h;
    if (!IsWindowVisible(h)) {
        for (HWND w : top_level_windows(s.user()))
            if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == h) shown = w;
    }
    if (IsWindow(shown) && IsWindowVisible(shown)) {
        BringWindowToTop(shown);
        activate_window(shown, WA_ACTIVE);
    }
    std::string program = "a program";
    if (Window* w = s.user().find(h); w && w->task && w->task->module) {
        program = w->task->module->name;
        if (auto dot = program.rfind('.'); dot != std::string::npos) program.resize(dot);
    }
    return program;
}

// Asks every top-level window whether the session may end, then tells them the outcome. False
// when a window said no and the end could be called off; `caller` then is that window.
bool query_and_notify(Entry& entry, bool can_call_off, HWND* caller = nullptr) {
    Session& s = entry.session();
    UserState& user = s.user();
    // A program that does not answer must not hold the end of the session.
    auto limit = std::chrono::milliseconds(s.options().end_answer_limit_ms);
    std::set<WORD> hung;
    auto ask = [&](HWND h, UINT msg, WPARAM wp) -> LRESULT {
        Window* w = user.find(h);
        if (!w) return 1;
        HTASK owner = w->task ? w->task->handle : HTASK();
        if (owner && hung.contains(static_cast<WORD>(owner))) return 1;
        auto r = send_within(s, h, msg, wp, 0, std::chrono::steady_clock::now() + limit);
        if (session_lock_lost()) return 1;
        if (!r) {
            hung.insert(static_cast<WORD>(owner));
            return 1;  // no answer counts as yes
        }
        return *r;
    };
    std::vector<HWND> agreed;
    for (HWND h : top_level_windows(user)) {
        if (session_lock_lost()) return true;
        if (!user.find(h)) continue;
        if (ask(h, WM_QUERYENDSESSION, 0) == 0 && can_call_off) {
            for (HWND a : agreed) ask(a, WM_ENDSESSION, FALSE);
            if (caller) *caller = h;
            return false;
        }
        agreed.push_back(h);
    }
    // The end goes ahead and the programs save now: the descriptors kept for that are theirs.
    s.descriptor_reserve().release();
    for (HWND h : top_level_windows(user)) {
        if (session_lock_lost()) return true;
        ask(h, WM_ENDSESSION, TRUE);
    }
    return true;
}
}  // namespace

namespace {
// A task holds the session and does not yield: the end goes on without it, and without the lock
// (what the tasks wrote before reached the disk when they waited).
void end_without_lock(Session& s) {
    s.log("a task holds the session and does not yield; the session ends without it");
    s.set_ended();
    s.notify();
}
}  // namespace

void finish_end(Entry& entry) {
    Session& s = entry.session();
    s.descriptor_reserve().release();  // an end that did not ask (the host going down)
    stop_all_tasks(entry, std::chrono::milliseconds(s.options().end_task_limit_ms));
    if (session_lock_lost()) {
        end_without_lock(s);  // a task took the session while the end waited for the tasks
        return;
    }
    if (!flush_pending_profiles(s)) s.log("a profile could not be written at the end");
    s.set_ended();
    s.notify();
}

bool Session::end(EndReason reason, std::string* called_off_by) {
    SessionBinding bind(*this);
    Entry entry(
        std::chrono::milliseconds(options().end_answer_limit_ms + options().end_task_limit_ms));
    if (!entry) {
        end_without_lock(*this);
        return true;
    }
    if (has_ended()) return true;
    HWND caller{};
    if (!tasks().ending && !query_and_notify(entry, reason == EndReason::user_asked, &caller)) {
        std::string program = IsWindow(caller) ? show_caller(*this, caller) : "a program";
        if (called_off_by) *called_off_by = program;
        return false;
    }
    if (session_lock_lost()) {  // a task took the session while the end waited for an answer
        end_without_lock(*this);
        return true;
    }
    finish_end(entry);
    return true;
}

}  // namespace w16

using namespace w16;

// The end goes ahead once every window agrees; the host's session loop then finishes it.
BOOL ExitWindows(DWORD, UINT) {
    Entry e;
    if (!e || e.session().tasks().ending) return FALSE;
    if (!query_and_notify(e, true)) return FALSE;
    e.session().tasks().ending = true;
    e.session().notify();
    return TRUE;
}
