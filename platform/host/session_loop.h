// The session loop of `w16 run`: makes the session and opens its display, then, on the thread
// that owns the display, shows the screen, delivers input and ends the session when asked. While
// nothing happens it sleeps in one wait on everything that can bring work, with no timeout
// unless a timer of the system's own queue is due.
#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

#include "host/command_line.h"

namespace w16 {

// The session loop's wake-up: a descriptor that any thread makes readable.
class Waker {
  public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    void wake();
    void drain();  // readable no more, until the next wake
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// Signals that end the session, taken by one thread of their own, which wakes the loop. Made
// before any other thread, so that every thread has them blocked.
class Signals {
  public:
    Signals();
    ~Signals();
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;
    void start();
    // The signal that came since the last call, 0 when none did.
    int take() { return pending_.exchange(0); }
    Waker& waker() { return waker_; }

  private:
    Waker waker_;
    sigset_t set_;
    std::atomic<int> pending_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs the session that `command` describes until it ends; the process's exit status.
int run_session(const cli::Command& command, Signals& signals);

}  // namespace w16
