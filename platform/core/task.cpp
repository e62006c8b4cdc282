// Tasks: threads that take turns under the session lock.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>

#include "core/session.h"
#include "core/tasks.h"

namespace w16 {

[[gnu::tls_model("initial-exec")]] constinit thread_local ThreadRecord t_thread;

Session* current_session() {
    return t_thread.current;
}

SessionBinding::SessionBinding(Session& session) : previous_(t_thread.current) {
    t_thread.current = &session;
}

SessionBinding::~SessionBinding() {
    t_thread.current = previous_;
}

// Out of line: the address of the entry's own lock goes into the thread's record until leave().
[[gnu::noinline]] void Entry::take(std::chrono::milliseconds limit) {
    if (limit == std::chrono::milliseconds::max()) {
        own_.emplace(session_->mutex());
    } else {
        own_.emplace(session_->mutex(), std::defer_lock);
        if (!own_->try_lock_for(limit)) {
            own_.reset();
            session_ = nullptr;
            return;
        }
    }
    previous_held_ = t_thread.held;
    previous_session_ = t_thread.held_session;
    held_ = &*own_;
    t_thread.held = held_;
    t_thread.held_session = session_;
    if (t_thread.task_session == session_) task_ = t_thread.task;
}

void Entry::leave() {
    t_thread.held = previous_held_;
    t_thread.held_session = previous_session_;
    t_thread.lost = false;
}

bool holds_session_lock(const Session& session) {
    return t_thread.held && t_thread.held_session == &session && t_thread.held->owns_lock();
}

Task* current_task() {
    Session* s = current_session();
    return s && t_thread.task_session == s ? t_thread.task : nullptr;
}

Task* find_task(Session& session, HTASK handle) {
    if (!handle) return nullptr;
    for (auto& t : session.tasks().tasks) {
        if (t->handle == handle && t->run != TaskRun::ended) return t.get();
    }
    return nullptr;
}

Task* task_of_instance(Session& session, HINSTANCE instance) {
    if (!instance) return nullptr;
    for (auto& t : session.tasks().tasks) {
        if (t->instance == instance && t->run != TaskRun::ended) return t.get();
    }
    return nullptr;
}

void run_incoming(Session& session, Task& task) {
    while (!task.incoming.empty()) {
        auto m = task.incoming.front();
        task.incoming.pop_front();
        auto call = session.families().call_sent;
        m->result = call ? call(session, m->hwnd, m->message, m->wParam, m->lParam) : 0;
        m->done = true;
        session.notify();
    }
}

bool block_until(Entry& entry, const std::function<bool()>& done,
                 std::optional<std::chrono::steady_clock::time_point> deadline) {
    Session& s = entry.session();
    Task* self = entry.task();
    TaskRun saved = self ? self->run : TaskRun::running;
    if (self) self->run = TaskRun::blocked;
    bool ok = true;
    for (;;) {
        if (self) run_incoming(s, *self);
        if (done()) break;
        if (deadline) {
            std::cv_status waited;
            if (!self) {
                // A host thread (the end of the session asking the tasks) takes the session
                // back by the deadline and the end's patience with a task beyond it.
                RelockBy relock{entry.lock(), *deadline + std::chrono::milliseconds(
                                                              s.options().end_task_limit_ms)};
                waited = s.changed().wait_until(relock, *deadline);
                if (relock.lost) return false;
            } else {
                waited = s.changed().wait_until(entry.lock(), *deadline);
            }
            if (waited == std::cv_status::timeout) {
                if (self) run_incoming(s, *self);
                ok = done();
                break;
            }
        } else {
            s.changed().wait(entry.lock());
        }
    }
    if (self) self->run = saved;
    return ok;
}

void wait_for_work(Entry& entry) {
    Session& s = entry.session();
    Task* self = entry.task();
    Task& q = self ? *self : s.tasks().system;
    // Profile writes reach the disk when the writing task waits for messages.
    if (auto waits = s.families().task_waits) waits(s);
    q.run = TaskRun::parked;
    const bool first = !q.reached_yield;
    if (first) {
        q.reached_yield = true;
        s.notify();  // whoever started this task goes on now
    } else if (auto drawn = s.families().screen_drawn; drawn && drawn(s)) {
        // The host only when the task drew on the screen (a timer that finds nothing to do
        // wakes nobody else).
        s.wake_host();
    }
    auto next_due = s.families().next_timer_due;
    auto due = s.virtual_clock() || !next_due ? std::nullopt : next_due(s, self);
    const auto until = due ? std::optional(s.clock_point(*due)) : std::nullopt;
    const std::uint32_t ticket = s.changed().ticket() + (s.mutex().changed_at_unlock() ? 1 : 0);
    entry.lock().unlock();
    // Only the idle waiters (the other tasks have nothing new), once the lock is free: the one
    // woken takes it at once instead of sleeping again until this thread lets it go.
    if (!first) s.parked().notify_all();
    s.changed().sleep(ticket, until ? &*until : nullptr);
    entry.lock().lock();
    q.run = TaskRun::running;
}

void yield_lock(Entry& entry) {
    Task* self = entry.task();
    if (self) self->reached_yield = true;
    entry.session().notify();
    entry.lock().unlock();
    std::this_thread::yield();
    entry.lock().lock();
}

namespace {
// How many of the latest exit codes the session keeps (tests read them).
constexpr size_t kKeptExitCodes = 256;

// Everything a task leaves behind goes when it ends, as Windows frees a task's objects.
void task_ended(Session& s, Task& t, int code) {
    if (auto ended = s.families().task_ended) ended(s, t);
    for (auto& m : t.incoming) m->done = true;  // their senders get 0
    t.incoming.clear();
    t.posted.clear();
    for (auto& hook : s.tasks().end_hooks) hook(s, t);
    t.exit_code = code;
    t.run = TaskRun::ended;
    t.reached_yield = true;
    std::vector<int>& codes = s.ended_exit_codes();
    if (codes.size() >= kKeptExitCodes) codes.erase(codes.begin());
    codes.push_back(code);
    if (t.module && --t.module->instances == 0) {
        if (auto unused = s.families().module_unused) unused(s, t.module->handle);
        if (t.module->once_per_drive && s.tasks().release_drive)
            s.tasks().release_drive(s, *t.module);
    }
    s.notify();
}

void task_main(Session* s, Task* t) {
    SessionBinding bind(*s);
    SessionLock lock(s->mutex());
    t_thread.held = &lock;
    t_thread.held_session = s;
    t_thread.task = t;
    t_thread.task_session = s;
    t->run = TaskRun::running;
    int code = 0;
    if (!s->tasks().ending) {
        code = t->module->entry(t->instance, t->previous, t->command_line.data(), t->show);
    }
    task_ended(*s, *t, code);
    t_thread.task = nullptr;
    t_thread.task_session = nullptr;
    t_thread.held = nullptr;
    t_thread.held_session = nullptr;
}

WORD take_number(WORD& next) {
    WORD n = next++;
    if (next < 0x0101 || next >= 0xFF00) next = 0x0101;
    return n;
}
}  // namespace

WORD start_task(Entry& entry, Module& module, std::string command_line, int show) {
    Session& s = entry.session();
    TaskTable& table = s.tasks();
    auto task = std::make_unique<Task>();
    Task* t = task.get();
    t->handle = HTASK(take_number(table.next_task));
    t->instance = HINSTANCE(take_number(table.next_instance));
    t->module = &module;
    t->command_line = std::move(command_line);
    t->show = show;
    for (auto& other : table.tasks) {
        if (other->module == &module && other->run != TaskRun::ended) t->previous = other->instance;
    }
    if (!t->previous && module.once_per_drive && table.hold_drive && !table.hold_drive(s, module))
        t->previous = kInstanceInOtherSession;
    // The thread waits for the lock, which this one holds until the task is in the table.
    try {
        t->thread = std::thread(task_main, &s, t);
    } catch (const std::system_error&) {
        // No thread to run it (the process is near its limit of threads or of memory): the
        // start is refused as Windows refuses one without memory.
        s.log("cannot start " + module.name + ": no thread can be made for it");
        if (module.instances == 0 && module.once_per_drive && table.release_drive)
            table.release_drive(s, module);
        return 8;  // WinExec's "not enough memory"
    }
    module.instances++;
    // The instance finds its module's resources (LoadIcon, dialog templates) through its handle.
    if (auto made = s.families().instance_made) made(s, t->instance, module.handle);
    t->start_awaited = true;
    table.tasks.push_back(std::move(task));
    block_until(entry, [t] { return t->reached_yield; });
    t->start_awaited = false;
    return static_cast<WORD>(t->instance);
}

WORD start_program(Entry& entry, const std::string& command_line, int show) {
    size_t begin = command_line.find_first_not_of(" \t");
    if (begin == std::string::npos) return 2;
    size_t end = command_line.find_first_of(" \t", begin);
    std::string name = command_line.substr(begin, end == std::string::npos ? end : end - begin);
    std::string rest;
    if (end != std::string::npos) {
        size_t arg = command_line.find_first_not_of(" \t", end);
        if (arg != std::string::npos) rest = command_line.substr(arg);
    }
    WORD error = 2;
    Module* module = load_module(entry.session(), name, &error);
    if (!module) return error;
    if (entry.session().tasks().ending) return 0;
    return start_task(entry, *module, rest, show);
}

bool stop_all_tasks(Entry& entry, std::chrono::milliseconds limit) {
    Session& s = entry.session();
    s.tasks().ending = true;
    s.notify();
    bool ok = block_until(
        entry, [&s] { return s.live_task_count() == 0; }, std::chrono::steady_clock::now() + limit);
    if (session_lock_lost()) return false;
    for (auto& t : s.tasks().tasks) {
        if (t->run != TaskRun::ended) {
            s.log("task " + std::to_string(static_cast<WORD>(t->handle)) + " of " +
                  (t->module ? t->module->name : std::string("?")) + " did not end");
        }
    }
    return ok;
}

void reap_tasks(Session& session) {
    // An ended task's thread has given the lock up for good (this thread holds it): joined, its
    // record goes, so that a session that starts programs all day does not grow.
    auto& tasks = session.tasks().tasks;
    std::erase_if(tasks, [](const std::unique_ptr<Task>& t) {
        if (t->run != TaskRun::ended || t->start_awaited) return false;
        if (t->thread.joinable()) t->thread.join();
        return true;
    });
}

}  // namespace w16

HTASK GetCurrentTask() {
    w16::Entry e;
    return e && e.task() ? e.task()->handle : HTASK();
}
