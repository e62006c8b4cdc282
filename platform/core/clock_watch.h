// Watches the host clock: when it is set, every top-level window gets WM_TIMECHANGE.
#pragma once

#include <memory>
#include <thread>

namespace w16 {

class Session;

// A thread that waits on a timerfd armed with TFD_TIMER_CANCEL_ON_SET, which Linux cancels when
// the realtime clock is set. Destroying it stops the thread (the caller must not hold the
// session lock then).
struct ClockWatch {
    ~ClockWatch();
    Session* session = nullptr;
    int timer_fd = -1;
    int stop_fd = -1;
    std::thread thread;
};

// Null when the host gives no such timer; the session then only sees its own date changes.
std::unique_ptr<ClockWatch> start_clock_watch(Session& session);

}  // namespace w16
