#pragma once

// A mutex that knows which thread holds it. The process's end takes the locks of the state it
// ends with its one deadline: a lock that its own thread holds (the process ends from a callback
// or a trace line written under that lock) means that state is in use right there, and is left in
// place at once instead of being waited for.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

class OwnedMutex {
public:
    void lock() {
        mutex.lock();
        holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock() {
        if (!mutex.try_lock()) {
            return false;
        }
        holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
        if (!mutex.try_lock_until(deadline)) {
            return false;
        }
        holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& limit) {
        return try_lock_until(std::chrono::steady_clock::now() + limit);
    }
    void unlock() {
        holder.store(std::thread::id(), std::memory_order_relaxed);
        mutex.unlock();
    }

    // Only the holder itself ever finds its own id here.
    bool HeldByThisThread() const { return holder.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    // Takes the lock by `deadline`, unless the calling thread holds it already; false otherwise.
    template <class Clock, class Duration>
    bool LockUnlessHeldHere(std::unique_lock<OwnedMutex>& lock, const std::chrono::time_point<Clock, Duration>& deadline) {
        if (HeldByThisThread()) {
            return false;
        }
        lock = std::unique_lock<OwnedMutex>(*this, std::defer_lock);
        return lock.try_lock_until(deadline);
    }

private:
    std::timed_mutex mutex;
    std::atomic<std::thread::id> holder{};
};
