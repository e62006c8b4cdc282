/*
 * Waiters sleep on a futex whose word is the notify count: the kernel compares it with the
 * waiter's ticket before sleeping, so a notify that falls between the two is not lost.
 */
#include "core/session_condition.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace w16 {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex word is the counter itself");

std::uint32_t* word(std::atomic<std::uint32_t>& a) {
    return reinterpret_cast<std::uint32_t*>(&a);
}

}  // namespace

void SessionCondition::notify_all() {
    // Comes before the load of sleepers_, while sleep() counts itself before the futex call: in
    // either order, one side sees the other.
    seq_.fetch_add(1);
    // A sleeper counted after this load reads the new count in the futex call and returns.
    if (sleepers_.load() != 0)
        syscall(SYS_futex, word(seq_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

bool SessionCondition::sleep(std::uint32_t ticket,
                             const std::chrono::steady_clock::time_point* until) {
    timespec at{};
    if (until) {
        // steady_clock is CLOCK_MONOTONIC, the clock of FUTEX_WAIT_BITSET without
        // FUTEX_CLOCK_REALTIME.
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until->time_since_epoch()).count();
        // A negative time would fail with EINVAL, which the return below would take for a wake.
        if (ns <= 0) return false;
        // The futex takes this as an absolute time: 2500000000 ns gives 2 s and 500000000 ns.
        at.tv_sec = static_cast<time_t>(ns / 1000000000);
        at.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    sleepers_.fetch_add(1);
    const long r = syscall(SYS_futex, word(seq_), FUTEX_WAIT_BITSET_PRIVATE, ticket,
                           until ? &at : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
    const int why = r == 0 ? 0 : errno;
    sleepers_.fetch_sub(1);
    // EAGAIN (ticket 5, count already 6) and EINTR also count as wakes, so callers check their
    // condition again.
    return why != ETIMEDOUT;
}

}  // namespace w16
