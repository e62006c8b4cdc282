/*
 * Turns a setting of the host's realtime clock into a call of the session's time_changed hook.
 * start_clock_watch makes a timer and a stop descriptor and starts a thread that sleeps in poll on
 * both. When the timer reports a cancellation, the thread arms it again, takes the session lock
 * and calls the hook. The destructor signals the stop descriptor and joins the thread before it
 * closes either descriptor.
 */
#include "core/clock_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/session.h"
#include "core/tasks.h"

namespace w16 {

namespace {
bool arm(int fd) {
    // An absolute expiry far in the future: the timer never fires, it only gets cancelled.
    itimerspec spec{};
    spec.it_value.tv_sec = 0x7FFFFFFF;
    return timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void watch(ClockWatch* w) {
    SessionBinding bind(*w->session);
    for (;;) {
        pollfd fds[2] = {{w->timer_fd, POLLIN, 0}, {w->stop_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop is tested first, so a clock change that arrives together with it is dropped.
        if (fds[1].revents) return;
        if (fds[0].revents) {
            std::uint64_t n = 0;
            ssize_t r = read(w->timer_fd, &n, sizeof n);
            if (r < 0 && errno == ECANCELED) {
                arm(w->timer_fd);
                Entry entry;
                auto changed = w->session->families().time_changed;
                // Tested under the lock, since the session may have ended while this thread waited
                // for it.
                if (!w->session->has_ended() && changed) changed(*w->session);
            }
        }
    }
}
}  // namespace

ClockWatch::~ClockWatch() {
    // No thread exists when start_clock_watch gave up early; then only the descriptors that did
    // open are closed.
    if (thread.joinable()) {
        std::uint64_t one = 1;
        (void)!write(stop_fd, &one, sizeof one);
        thread.join();
    }
    if (timer_fd >= 0) close(timer_fd);
    if (stop_fd >= 0) close(stop_fd);
}

std::unique_ptr<ClockWatch> start_clock_watch(Session& session) {
    auto w = std::make_unique<ClockWatch>();
    w->session = &session;
    w->timer_fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    w->stop_fd = eventfd(0, EFD_CLOEXEC);
    if (w->timer_fd < 0 || w->stop_fd < 0 || !arm(w->timer_fd)) {
        session.log("the host clock cannot be watched; WM_TIMECHANGE comes only from set_date");
        return nullptr;
    }
    // The thread keeps the bare pointer, which stays valid when the unique_ptr is moved to the
    // caller.
    w->thread = std::thread(watch, w.get());
    return w;
}

}  // namespace w16
