#include <solvane/utils/lockFree/ConditionVariable.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace solvane::utils::lockFree {

namespace {

long futex(std::atomic<std::uint32_t>& word, int operation, std::uint32_t value, const timespec* timeout,
           std::uint32_t bitset) noexcept
{
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), operation, value, timeout, nullptr, bitset);
}

timespec toTimespec(std::chrono::steady_clock::time_point deadline) noexcept
{
    const auto sinceEpoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds);
    timespec result{};
    result.tv_sec = static_cast<time_t>(seconds.count());
    result.tv_nsec = static_cast<long>(nanos.count());
    return result;
}

} // namespace

// The epoch advances before the sleeper count is read, and a waiter counts itself as a sleeper
// before the kernel compares the epoch (both sequentially consistent): either the notifier sees
// the sleeper and wakes it, or the waiter's futex call sees the new epoch and does not sleep.
void ConditionVariable::notify_one() noexcept
{
    epoch_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) {
        wake(1);
    }
}

void ConditionVariable::notify_all() noexcept
{
    epoch_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) {
        wake(INT_MAX);
    }
}

void ConditionVariable::wake(int count) noexcept
{
    futex(epoch_, FUTEX_WAKE_PRIVATE, static_cast<std::uint32_t>(count), nullptr, 0);
}

void ConditionVariable::wait(Tracker& tracker) noexcept
{
    for (;;) {
        const std::uint32_t epoch = epoch_.load(std::memory_order_acquire);
        if (epoch != tracker.seen_) {
            tracker.seen_ = epoch;
            return;
        }
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        futex(epoch_, FUTEX_WAIT_PRIVATE, epoch, nullptr, 0);
        sleepers_.fetch_sub(1, std::memory_order_seq_cst);
    }
}

bool ConditionVariable::wait_until(Tracker& tracker, std::chrono::steady_clock::time_point deadline) noexcept
{
    const timespec absolute = toTimespec(deadline);
    for (;;) {
        const std::uint32_t epoch = epoch_.load(std::memory_order_acquire);
        if (epoch != tracker.seen_) {
            tracker.seen_ = epoch;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        // steady_clock is CLOCK_MONOTONIC, the clock FUTEX_WAIT_BITSET measures absolute time in.
        futex(epoch_, FUTEX_WAIT_BITSET_PRIVATE, epoch, &absolute, FUTEX_BITSET_MATCH_ANY);
        sleepers_.fetch_sub(1, std::memory_order_seq_cst);
    }
}

} // namespace solvane::utils::lockFree
