#pragma once

#include <atomic>
#include <thread>

namespace TARVEX2::detail {

// The stream's lock: held for a few queue steps only, by the producer, the consumer and whoever
// hands buffers back, for every frame. A thread that finds it taken spins instead of sleeping:
// a sleep and its wake-up call would cost both threads a system call per frame. After a while
// it lets others run, so that a holder that lost its core gets it back.
class StreamLock {
public:
    void lock()
    {
        for (unsigned spins = 0;; ++spins) {
            if (!locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire))
                return;
            if (spins < kSpinsBeforeYield)
                Relax();
            else
                std::this_thread::yield();
        }
    }
    bool try_lock()
    {
        return !locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire);
    }
    void unlock() { locked_.store(false, std::memory_order_release); }

private:
    static constexpr unsigned kSpinsBeforeYield = 4096;
    static void Relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    std::atomic<bool> locked_{false};
};

} // namespace TARVEX2::detail
