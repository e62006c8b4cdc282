// Messages: queues, sending across tasks, the message loop calls.
#include <algorithm>
#include <cstring>

#include "core/session.h"
#include "core/tasks.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/kernel.h"
#include "w16/window.h"

namespace w16 {

namespace {
// Read on every API call: the initial-exec model reaches them with one load from the thread
// pointer instead of a call to __tls_get_addr (libw16 is loaded with the program, never later).
// Whether the procedure running now on this thread handles a message another task (or the
// system) sent: InSendMessage.
[[gnu::tls_model("initial-exec")]] thread_local bool t_in_send = false;
// Set by GetMessage and PeekMessage from the message they hand out, and read back by
// GetMessageTime. It is kept per thread, so one task's loop does not disturb the time another task
// sees.
[[gnu::tls_model("initial-exec")]] thread_local DWORD t_message_time = 0;

// Both ends are included. The pair 0, 0 means no filter at all, so it cannot be used to ask for
// message 0 alone; 0x100, 0x100 lets just message 0x100 through.
bool in_range(UINT message, UINT min, UINT max) {
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

// A null task stands for the system: threads without a task and windows without an owner share the
// system's queue.
Task& queue_of(Session& s, Task* task) {
    return task ? *task : s.tasks().system;
}
}  // namespace

// The view points into the caller's memory, so it is good only as long as that text is. The
// address is probed before strnlen reads it, and the length stops at 65535 bytes. An unreadable
// pointer gives nullopt even with `empty_if_null`, which covers null alone.
std::optional<std::string_view> text_param(LPARAM lParam, bool empty_if_null) {
    constexpr UINT kSegment = 0xFFFF;
    const char* text = reinterpret_cast<const char*>(lParam);
    if (!text) return empty_if_null ? std::optional<std::string_view>("") : std::nullopt;
    if (IsBadStringPtr(text, kSegment)) return std::nullopt;
    return std::string_view(text, ::strnlen(text, kSegment));
}

// Gives the pointer only when all `size` bytes can be written; null, a size above 65535 or memory
// that fails the probe gives nullptr, so callers need one test before they write.
char* buffer_param(LPARAM lParam, size_t size) {
    char* out = reinterpret_cast<char*>(lParam);
    if (!out || size > 0xFFFF || IsBadWritePtr(out, static_cast<UINT>(size))) return nullptr;
    return out;
}

namespace {
// Runs the window's procedure on the calling thread, with no queue in between. A handle that names
// no window, or a window without a procedure, answers 0.
LRESULT invoke(Session& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
               ProcCall::Kind kind, bool from_another_task) {
    UserState& user = s.user();
    Window* w = user.find(hwnd);
    if (!w || !w->proc) return 0;
    // Copied out before the hook and the procedure run: a procedure may destroy its own window, so
    // `w` must not be read after this point.
    WNDPROC proc = w->proc;
    if (user.proc_hook) {
        Task* t = current_task();
        user.proc_hook(ProcCall{hwnd, message, wParam, lParam, kind, user.defwindowproc_depth > 0,
                                user.beginpaint_depth > 0, t ? t->handle : HTASK()});
    }
    // Calls nest, so the old value is put back. A procedure answering another task's message
    // (true) may send to its own window (false inside that call) and must find true again
    // afterwards.
    const bool outer = t_in_send;
    t_in_send = from_another_task;
    LRESULT r = proc(hwnd, message, wParam, lParam);
    t_in_send = outer;
    return r;
}
}  // namespace

// The kind alone decides what InSendMessage reports here: `sent` sets the flag, while
// DispatchMessage passes `posted` and leaves it clear. Sends within one task skip this function
// and call invoke with false.
LRESULT call_proc(Session& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                  ProcCall::Kind kind) {
    return invoke(s, hwnd, message, wParam, lParam, kind, kind == ProcCall::sent);
}

namespace {
// Puts a message sent from another thread into the receiving task's incoming list, where the
// task takes it at its next yield point.
std::shared_ptr<SentMessage> hand_over(Session& s, Task& target, HWND hwnd, UINT message,
                                       WPARAM wParam, LPARAM lParam) {
    // Shared, because the receiver's list and the waiting sender both hold it: a sender that gives
    // up lets go of its share without pulling the message from under the receiver.
    auto m = std::make_shared<SentMessage>();
    m->hwnd = hwnd;
    m->message = message;
    m->wParam = wParam;
    m->lParam = lParam;
    target.incoming.push_back(m);
    // Comes after the push, so a thread woken by it finds the message already in the list.
    s.notify();
    return m;
}

// An empty result means that no answer came. A missing window, an ended target task and a
// broadcast all give 0 instead, which counts as an answer.
std::optional<LRESULT> send_impl(Session& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                 std::optional<std::chrono::steady_clock::time_point> deadline) {
    UserState& user = s.user();
    if (hwnd == HWND_BROADCAST) {
        send_to_top_level(s, message, wParam, lParam);
        return 0;
    }
    Window* w = user.find(hwnd);
    if (!w) return 0;
    Task* self = current_task();
    Task* target = w->task;
    // The system's windows and the caller's own run here and now.
    if (!target || target == self)
        return invoke(s, hwnd, message, wParam, lParam, ProcCall::sent, false);
    // Waiting for an ended task would gain nothing, as it no longer reaches a yield point to take
    // the message.
    if (target->run == TaskRun::ended) return 0;
    // Another task's window: that task runs its procedure at its yield point while this one
    // waits (and runs what is sent to it meanwhile).
    auto m = hand_over(s, *target, hwnd, message, wParam, lParam);
    Entry entry;
    if (!block_until(
            entry, [&m] { return m->done; }, deadline)) {
        // Tested before the log line, since the session may be used only while its lock is held.
        // Giving up does not take the message out of the target's list, so its procedure may still
        // run later.
        if (session_lock_lost()) return std::nullopt;  // the session is not ours any more
        s.log("task " + std::to_string(static_cast<WORD>(target->handle)) +
              " does not answer message " + std::to_string(message));
        return std::nullopt;
    }
    return m->result;
}
}  // namespace

// Waits without a time limit and turns a missing answer into 0, so callers that must tell the two
// apart need send_within or send_unless.
LRESULT send(Session& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return send_impl(s, hwnd, message, wParam, lParam, std::nullopt).value_or(0);
}

// The deadline is a point in time, not a duration, and nullopt reaches the caller as it is.
std::optional<LRESULT> send_within(Session& s, HWND hwnd, UINT message, WPARAM wParam,
                                   LPARAM lParam, std::chrono::steady_clock::time_point deadline) {
    return send_impl(s, hwnd, message, wParam, lParam, deadline);
}

// Made for threads that have no task. A caller with a task, or a window of the system, goes
// through the plain send, and `give_up` is then not asked.
std::optional<LRESULT> send_unless(Session& s, HWND hwnd, UINT message, WPARAM wParam,
                                   LPARAM lParam, const std::function<bool()>& give_up) {
    Window* w = s.user().find(hwnd);
    if (!w) return 0;
    Task* target = w->task;
    if (!target || current_task()) return send(s, hwnd, message, wParam, lParam);
    if (target->run == TaskRun::ended) return 0;
    auto m = hand_over(s, *target, hwnd, message, wParam, lParam);
    Entry entry;
    for (;;) {
        // The system's queue is emptied on each round, so its windows go on working while this
        // thread waits for the answer.
        pump_system(s);
        // Looked at before `give_up`, so an answer that has already arrived is not thrown away.
        if (m->done) return m->result;
        if (give_up()) return std::nullopt;  // the message stays the receiver's
        // Every notify() reaches parked() too, and a task that parks notifies it.
        s.parked().wait(entry.lock());
    }
}

void send_to_top_level(Session& s, UINT message, WPARAM wParam, LPARAM lParam) {
    for (HWND h : top_level_windows(s.user())) {
        // The handle is looked up again right before each send, because a procedure called earlier
        // in the loop may have destroyed this window.
        if (s.user().find(h)) send(s, h, message, wParam, lParam);
    }
}

// Queues the message and returns without waiting for it to be handled. A null window means the
// caller's own queue. A broadcast returns true whatever the single posts return.
bool post(Session& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    UserState& user = s.user();
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : top_level_windows(user)) post(s, h, message, wParam, lParam);
        return true;
    }
    Task* task = nullptr;
    if (!hwnd) {
        task = current_task();
    } else {
        Window* w = user.find(hwnd);
        if (!w) return false;
        task = w->task;
    }
    Task& q = queue_of(s, task);
    if (q.run == TaskRun::ended) return false;
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<DWORD>(s.now_ms());
    q.posted.push_back(m);
    s.notify();
    return true;
}

// Unlike post, keeps the message's own time and needs a real window: null and broadcast handles
// get no special treatment.
bool post_message_as_is(Session& s, const MSG& msg) {
    Window* w = s.user().find(msg.hwnd);
    if (!w) return false;
    Task& q = queue_of(s, w->task);
    if (q.run == TaskRun::ended) return false;
    q.posted.push_back(msg);
    s.notify();
    return true;
}

// The order of the tests is the priority: session end, posted messages, quit, paint, then timers.
// It does not wait, and with `remove` false the posted message or quit flag stays for the next
// call.
bool take_message(Session& s, Task& q, MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
    // The system's queue has no module. Null is passed on for it, so the paint and timer lookups
    // below search on behalf of the system.
    Task* task = q.module ? &q : nullptr;
    if (task && s.tasks().ending) {
        // The session is ending: every loop of every task ends.
        *msg = MSG{};
        // Neither filter nor `remove` matters here, and nothing is used up: each further call
        // gives WM_QUIT again.
        msg->message = WM_QUIT;
        return true;
    }
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if ((!filter || it->hwnd == filter) && in_range(it->message, min, max)) {
            *msg = *it;
            // Erasing makes `it` invalid, which is harmless only because the message is already
            // copied and the loop is left at once.
            if (remove) q.posted.erase(it);
            return true;
        }
    }
    // Comes after the posted messages, so those that pass the filter are handed out before the
    // loop is told to end. The window filter is not applied to the quit flag.
    if (q.quit && in_range(WM_QUIT, min, max)) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = q.quit_code;
        if (remove) q.quit = false;
        return true;
    }
    // Paint messages are made up on demand and not stored in `posted`, so there is nothing to
    // erase and `remove` plays no part.
    if (in_range(WM_PAINT, min, max)) {
        if (HWND h = next_paint(s, task, filter)) {
            *msg = MSG{};
            msg->hwnd = h;
            msg->message = WM_PAINT;
            msg->time = static_cast<DWORD>(s.now_ms());
            return true;
        }
    }
    if (in_range(WM_TIMER, min, max) && take_timer(s, task, filter, remove, msg)) return true;
    return false;
}

// Looks without taking anything. The filter is the one GetMessage or WaitMessage stored in the
// queue before waiting; sent messages and a pending quit count whatever that filter says.
bool has_work(Session& s, Task& q) {
    if (!q.incoming.empty() || q.quit) return true;
    refresh_timers(s);
    MSG m;
    return take_message(s, q, &m, q.filter_hwnd, q.filter_min, q.filter_max, false);
}

void pump_system(Session& s) {
    Task& q = s.tasks().system;
    MSG m;
    while (take_message(s, q, &m, HWND(), 0, 0, true)) {
        // A quit in the system's queue is taken and dropped, as there is no loop here for it to
        // end.
        if (m.message != WM_QUIT) DispatchMessage(&m);
    }
}

}  // namespace w16

using namespace w16;

BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
    Entry e;
    if (!e || !msg) return FALSE;
    Session& s = e.session();
    Task& q = queue_of(s, e.task());
    for (;;) {
        // Messages sent by other tasks run first on every round, ahead of anything posted. They go
        // straight to the procedures and are not returned to the caller.
        if (e.task()) run_incoming(s, q);
        refresh_timers(s);
        if (take_message(s, q, msg, hwnd, min, max, true)) {
            t_message_time = msg->time;
            // A loop that goes on after the session's WM_QUIT still lets the others run.
            if (e.task() && s.tasks().ending) yield_lock(e);
            return msg->message != WM_QUIT;
        }
        // Must be stored before the wait, because has_work reads the filter from the queue to
        // decide whether this task has something to do.
        q.filter_hwnd = hwnd;
        q.filter_min = min;
        q.filter_max = max;
        wait_for_work(e);
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT flags) {
    Entry e;
    if (!e || !msg) return FALSE;
    Session& s = e.session();
    Task& q = queue_of(s, e.task());
    bool remove = (flags & PM_REMOVE) != 0;
    // The second round exists because of the yield: other tasks that ran meanwhile may have posted
    // something. With PM_NOYIELD the first look is the only one.
    for (int round = 0; round < 2; ++round) {
        if (e.task()) run_incoming(s, q);
        refresh_timers(s);
        if (take_message(s, q, msg, hwnd, min, max, remove)) {
            t_message_time = msg->time;
            return TRUE;
        }
        if (round == 0 && (flags & PM_NOYIELD)) break;
        if (round == 0) yield_lock(e);
    }
    return FALSE;
}

void WaitMessage() {
    Entry e;
    if (!e) return;
    Session& s = e.session();
    Task& q = queue_of(s, e.task());
    q.filter_hwnd = HWND();
    // Clears what an earlier GetMessage may have left, so that any message ends the wait.
    q.filter_min = q.filter_max = 0;
    for (;;) {
        if (e.task()) run_incoming(s, q);
        refresh_timers(s);
        MSG m;
        if (take_message(s, q, &m, HWND(), 0, 0, false)) return;
        wait_for_work(e);
    }
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Entry e;
    return e && post(e.session(), hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

// The message carries no window, so DispatchMessage finds no procedure for it and the receiving
// loop has to handle it itself.
BOOL PostAppMessage(HTASK htask, UINT message, WPARAM wParam, LPARAM lParam) {
    Entry e;
    if (!e) return FALSE;
    Task* t = find_task(e.session(), htask);
    if (!t) return FALSE;
    MSG m{};
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<DWORD>(e.session().now_ms());
    t->posted.push_back(m);
    e.session().notify();
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Entry e;
    return e ? send(e.session(), hwnd, message, wParam, lParam) : 0;
}

BOOL InSendMessage() {
    return t_in_send ? TRUE : FALSE;
}

// Sets a flag and queues no message: a second call before the first is taken just replaces the
// exit code.
void PostQuitMessage(INT code) {
    Entry e;
    if (!e) return;
    Task& q = queue_of(e.session(), e.task());
    q.quit = true;
    q.quit_code = static_cast<WPARAM>(code);
    e.session().notify();
}

LRESULT DispatchMessage(const MSG* msg) {
    Entry e;
    if (!e || !msg) return 0;
    Session& s = e.session();
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a live timer's own callback is called: a posted WM_TIMER with a made-up address
        // must not make the session jump there.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        auto& timers = s.user().timers;
        bool known = std::any_of(timers.begin(), timers.end(), [&](const Timer& t) {
            return t.proc == proc && t.hwnd == msg->hwnd && t.id == msg->wParam;
        });
        // The search is over by now and no iterator is held, so the callback may start or kill
        // timers. One that matches no timer in procedure, window and id is dropped with 0.
        if (known) proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(s.now_ms()));
        return 0;
    }
    if (!msg->hwnd) return 0;
    return call_proc(s, msg->hwnd, msg->message, msg->wParam, msg->lParam, ProcCall::posted);
}

// A peek that leaves the message in the queue sets this time too. It is 0 until the thread gets
// its first message.
DWORD GetMessageTime() {
    return t_message_time;
}

// Calls the procedure directly and not through invoke, so the hook is not told and InSendMessage
// keeps its answer when a replaced procedure passes a message on to the old one.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    w16::Entry entered;
    if (!entered) return 0;
    if (!proc) return 0;
    return proc(hwnd, message, wParam, lParam);
}

// Procedures are called at their own address, so there is nothing to create here and nothing for
// FreeProcInstance to release.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) {
    return proc;
}
void FreeProcInstance(FARPROC) {}
