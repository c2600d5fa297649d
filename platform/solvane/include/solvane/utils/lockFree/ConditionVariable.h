#pragma once

#include <solvane/Export.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace solvane::utils::lockFree {

// A condition variable without a mutex. Every notification advances an epoch; a waiter's
// tracker remembers the last epoch that it has seen, and a wait returns as soon as the epoch
// differs from it. So no notification is ever lost: one given while the waiter is busy, or
// between its last check of its own condition and its wait, makes its next wait return at once.
// Several notifications before a wait wake it once. A tracker starts at the epoch of a freshly
// constructed condition variable, so a notification given before the tracker was created also
// wakes its first wait. Spurious wake-ups are possible, as with every condition variable.
class SOLVANE_UTILS_API ConditionVariable {
public:
    // A waiter's position in the sequence of notifications. One per waiting thread.
    class Tracker {
    public:
        Tracker() noexcept = default;

    private:
        friend class ConditionVariable;
        std::uint32_t seen_ = 0;
    };

    ConditionVariable() noexcept = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    // Wakes one waiting thread (and makes the next wait of every tracker return).
    void notify_one() noexcept;
    // Wakes every waiting thread.
    void notify_all() noexcept;

    // Returns once a notification arrived that the tracker has not seen.
    void wait(Tracker& tracker) noexcept;
    // As wait, but gives up at the deadline; true when woken by a notification.
    bool wait_until(Tracker& tracker, std::chrono::steady_clock::time_point deadline) noexcept;
    template <typename Rep, typename Period>
    bool wait_for(Tracker& tracker, std::chrono::duration<Rep, Period> timeout) noexcept
    {
        return wait_until(tracker, std::chrono::steady_clock::now() + timeout);
    }

private:
    void wake(int count) noexcept;

    std::atomic<std::uint32_t> epoch_{0};
    std::atomic<std::uint32_t> sleepers_{0};
};

} // namespace solvane::utils::lockFree
