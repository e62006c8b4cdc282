// Tasks, modules and the session lock.
//
// Windows 3.1 runs one task at a time and switches only where a task waits for messages. Here a
// task is a thread, and one mutex per session (the session lock) is held by whichever thread runs
// platform or program code. A task gives the lock up only in its yield points: GetMessage,
// WaitMessage, an empty PeekMessage, a SendMessage to another task waiting for its reply, and the
// waits of modal loops, which all end in wait_for_work() below.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "w16/types.h"

namespace w16 {

class Session;
class SessionMutex;

using WinMainProc = int(PASCAL*)(HINSTANCE, HINSTANCE, LPSTR, int);

// A program file loaded into the session. It stays loaded until the session ends.
struct Module {
    std::string name;  // the DOS file name, upper case: "VORNALIS.EXE"
    std::filesystem::path path;
    void* library = nullptr;  // dlopen handle
    HINSTANCE handle;         // the module handle
    WinMainProc entry = nullptr;
    int instances = 0;  // running instances
    // The module runs in one session of a drive at a time (its build says so): in the other
    // sessions on that drive it starts as a second copy does.
    bool once_per_drive = false;
};

// The previous instance a task sees when its module runs in another session on the same drive:
// a handle that is never an instance of this session.
inline const HINSTANCE kInstanceInOtherSession = HINSTANCE(0xFFFF);

// A SendMessage from one task (or from the system) to a window of another task.
struct SentMessage {
    HWND hwnd;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
};

enum class TaskRun {
    starting,  // thread made, WinMain not yet at its first yield
    running,   // holds the session lock, or is about to take it
    parked,    // waits for messages in GetMessage/WaitMessage/a modal loop
    blocked,   // waits for something else: a reply, a started task
    ended,
};

struct Task {
    HTASK handle;
    HINSTANCE instance;
    HINSTANCE previous;
    Module* module = nullptr;  // null for the system's own queue
    std::string command_line;
    int show = 0;
    TaskRun run = TaskRun::starting;
    bool reached_yield = false;  // set at the first yield point or at the end
    // Its start waits for its first yield (a task may end before its starter looks again): the
    // record is not reaped until the starter has looked.
    bool start_awaited = false;

    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> incoming;
    bool quit = false;
    WPARAM quit_code = 0;
    // The filter of the GetMessage it is parked in.
    HWND filter_hwnd;
    UINT filter_min = 0, filter_max = 0;

    int exit_code = 0;
    std::thread thread;
};

// The part of the session that runs programs: modules, tasks and the system's own queue.
struct TaskTable {
    std::vector<std::unique_ptr<Module>> modules;
    // Live tasks, and ended ones not yet reaped, in the order they started.
    std::vector<std::unique_ptr<Task>> tasks;
    Task system;  // queue of the windows that belong to no task
    std::vector<std::filesystem::path> program_dirs;
    WORD next_instance = 0x0101;
    WORD next_task = 0x0101;
    // Called with the lock held when a task has ended, after its windows and timers are gone,
    // so that every family can free what the task still owned.
    std::vector<std::function<void(Session&, Task&)>> end_hooks;
    // The drive's hold for modules that run once per drive (kernel/drive_hold.h), asked with the
    // lock held: hold_drive before the first instance here starts (false: another session on the
    // drive runs the module), release_drive when the last instance here has ended.
    std::function<bool(Session&, Module&)> hold_drive;
    std::function<void(Session&, Module&)> release_drive;
    bool ending = false;  // the end of the session is decided: every loop gets WM_QUIT
};

using SessionLock = std::unique_lock<SessionMutex>;

// What the thread is to the sessions, read on every API call: one record, reached through the
// initial-exec model with one load from the thread pointer instead of a call to __tls_get_addr
// (libw16 is loaded with the program, never later). Kept by core/task.cpp.
struct ThreadRecord {
    Session* current = nullptr;       // the session bound to the thread
    Task* task = nullptr;             // the task the thread runs, if any,
    Session* task_session = nullptr;  // and its session
    SessionLock* held = nullptr;      // the session lock the thread holds, if any,
    Session* held_session = nullptr;  // and whose it is
    // A host thread's wait gave the lock up and could not take it back in time (a task took
    // the session and does not yield): what the thread was doing stops without touching the
    // session. Cleared when the entry that took the lock goes.
    bool lost = false;
};
[[gnu::tls_model("initial-exec")]] extern constinit thread_local ThreadRecord t_thread;

// Entering the session for an API call: finds the session of the calling thread and takes the
// session lock unless this thread already holds it. Invalid when the thread has no session.
class Entry {
  public:
    // The common case, inline: a task (or a thread inside an API call) that holds the lock.
    Entry() : session_(t_thread.current) {
        if (session_ && !already_held()) [[unlikely]]
            take(std::chrono::milliseconds::max());
    }
    // Gives up when the lock is not had within `limit` (a task that never yields holds it);
    // the entry is invalid then.
    explicit Entry(std::chrono::milliseconds limit) : session_(t_thread.current) {
        if (session_ && !already_held()) take(limit);
    }
    ~Entry() {
        if (own_) leave();
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    explicit operator bool() const { return session_ != nullptr; }
    Session& session() { return *session_; }
    Task* task() const { return task_; }
    SessionLock& lock() { return *held_; }
    // Whether this entry took the lock itself (the thread did not hold it already).
    bool took_lock() const { return own_.has_value(); }

  private:
    // The thread holds the session's lock already (a task, or a call inside another): uses it.
    bool already_held() {
        const ThreadRecord& r = t_thread;
        if (r.held_session != session_ || !r.held->owns_lock()) return false;
        held_ = r.held;
        if (r.task_session == session_) task_ = r.task;
        return true;
    }
    void take(std::chrono::milliseconds limit);  // the lock is not yet this thread's
    void leave();
    Session* session_ = nullptr;
    Task* task_ = nullptr;
    SessionLock* held_ = nullptr;
    SessionLock* previous_held_ = nullptr;
    Session* previous_session_ = nullptr;
    std::optional<SessionLock> own_;
};

// Whether the calling thread holds the session lock of `session` (a task, or an API entry).
bool holds_session_lock(const Session& session);

// The session lock as a wait on a condition variable gives it back: taken again by a time, so
// that a task that took the session meanwhile and never yields cannot keep a waiting host
// thread for ever. When it is not had again by then, the thread's record says the lock is lost.
struct RelockBy {
    SessionLock& held;
    std::chrono::steady_clock::time_point by;
    bool lost = false;
    void unlock() { held.unlock(); }
    void lock() {
        lost = !held.try_lock_until(by);
        if (lost) t_thread.lost = true;
    }
};

// Whether the calling thread lost the session lock in a wait (see ThreadRecord::lost).
inline bool session_lock_lost() {
    return t_thread.lost;
}

// The task of the calling thread, or null for a thread of the system (the host, a test).
Task* current_task();
Task* find_task(Session& session, HTASK handle);
// The task whose instance handle this is (live tasks only).
Task* task_of_instance(Session& session, HINSTANCE instance);
// The module handle of an instance handle (or of a module handle); 0 when it is neither.
HINSTANCE module_of(Session& session, HINSTANCE instance_or_module);
// The exported symbol of a loaded module, null when it has none.
void* module_symbol(Session& session, HINSTANCE module, const char* symbol);

// Loads (or finds the loaded) module: a path, or a DOS name with or without ".EXE" looked up in
// the session's program directories. Null and a WinExec error code (2: not found, 11: not a
// program) when it cannot.
Module* load_module(Session& session, const std::string& name_or_path, WORD* error);

// Starts a task running `module`'s WinMain. The calling thread holds the lock through `entry`;
// returns once the new task has reached its first yield point or ended, as WinExec does in
// Windows 3.1. Returns what WinExec returns for it: the new instance handle, or 8 (not enough
// memory) when no thread can be made for the task.
WORD start_task(Entry& entry, Module& module, std::string command_line, int show);

// Waits, the lock given up, until `done()` holds or `deadline` passes (false then). A task that
// waits here meanwhile runs the messages other tasks send to it, so two tasks sending to each
// other never deadlock.
bool block_until(Entry& entry, const std::function<bool()>& done,
                 std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// Runs the messages sent to `task` by other tasks. The lock is held.
void run_incoming(Session& session, Task& task);

// Parks the calling task until it has work (a message for its filter, a sent message, a timer
// due, the end of the session). The lock is held and given up while it waits.
void wait_for_work(Entry& entry);

// WinExec's work: loads the program named by the first word of `command_line` and starts it with
// the rest. The instance handle, or 2 (no such program) or 11 (not a program).
WORD start_program(Entry& entry, const std::string& command_line, int show);
// Makes every task end (their loops get WM_QUIT) and waits for them up to `limit`; false when
// some task did not end in time.
bool stop_all_tasks(Entry& entry, std::chrono::milliseconds limit);
// Joins the threads of ended tasks and forgets them. The lock is held.
void reap_tasks(Session& session);
void unload_modules(Session& session);

// The yield of an empty PeekMessage: lets every other runnable thread have the lock once.
void yield_lock(Entry& entry);

}  // namespace w16
