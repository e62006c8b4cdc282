// The condition variable of the session lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>

namespace w16 {

// What threads that gave up the session lock wait on for news. A notify is one atomic add and,
// only while some thread sleeps, one futex wake; it holds no lock of its own while it wakes, so
// the woken thread does not go to sleep a second time for such a lock (as it does with
// std::condition_variable_any, which wakes with its inner mutex held).
//
// A wait reads its ticket with the session lock held, so a notify made with the lock held
// after that (or one made after the waiter gave the lock up) ends the wait; wakes without a
// notify happen too, and every caller looks again at what it waits for.
class SessionCondition {
  public:
    SessionCondition() = default;
    SessionCondition(const SessionCondition&) = delete;
    SessionCondition& operator=(const SessionCondition&) = delete;

    void notify_all();

    // The state a wait starts from: taken while the session lock is held.
    std::uint32_t ticket() const { return seq_.load(); }
    // Sleeps, the session lock not held, until a notify after `ticket` or until `until` (none:
    // no time limit). False when the time came.
    bool sleep(std::uint32_t ticket, const std::chrono::steady_clock::time_point* until);

    template <class Lock>
    void wait(Lock& lock) {
        const std::uint32_t t = ticket();
        lock.unlock();
        sleep(t, nullptr);
        lock.lock();
    }
    template <class Lock>
    std::cv_status wait_until(Lock& lock, std::chrono::steady_clock::time_point until) {
        const std::uint32_t t = ticket();
        lock.unlock();
        const bool notified = sleep(t, &until);
        lock.lock();
        return notified ? std::cv_status::no_timeout : std::cv_status::timeout;
    }

  private:
    std::atomic<std::uint32_t> seq_{0};
    std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace w16
