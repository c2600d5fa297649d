#pragma once

// Mutexes that know which threads hold them, so that the process's end (core/lifecycle/ProcessEnd.h) never
// waits for a lock that the ending thread holds itself (the process ends from a callback or a trace
// line written under it): ProcessEnd::TryLock gives up on it at once, and the step leaves that
// state in place.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/lifecycle/ProcessEnd.h"

// Within a step of the end, lock() takes the end's one deadline and raises ProcessEnd::GaveUp
// when it cannot lock (ProcessEnd::Lock). Its scoped locks are those of core/Locks.h.
class VIREON_CAPABILITY("mutex") OwnedMutex {
public:
    // Its holder blocks on its own hold.
    static constexpr bool kReentrant = false;

    void lock() VIREON_ACQUIRE() {
        if (ProcessEnd::InStep()) {
            ProcessEnd::Lock(*this);
            return;
        }
        mutex.lock();
        holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock() VIREON_TRY_ACQUIRE(true) {
        if (!mutex.try_lock()) {
            return false;
        }
        holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    // As ProcessEnd::TryLock: false at once when this thread holds it.
    bool try_lock_until(std::chrono::steady_clock::time_point deadline) VIREON_TRY_ACQUIRE(true) {
        return ProcessEnd::TryLock(*this, deadline);
    }
    void unlock() VIREON_RELEASE() {
        holder.store(std::thread::id(), std::memory_order_relaxed);
        mutex.unlock();
    }

    // Only the holder itself ever finds its own id here.
    bool HeldByThisThread() const { return HeldBy(std::this_thread::get_id()); }
    // For a thread that the holder waits for (it acts for the exiting thread): a moment's answer.
    bool HeldBy(std::thread::id thread) const {
        return thread != std::thread::id() && holder.load(std::memory_order_relaxed) == thread;
    }

private:
    std::mutex mutex;
    std::atomic<std::thread::id> holder{};
};

// A shared mutex that knows its holders, shared ones included: the end's exclusive lock gives up
// at once on a thread that holds it shared. Its locks are plain; the end takes it through
// ProcessEnd::TryLock (try_lock_until).
class VIREON_CAPABILITY("mutex") OwnedSharedMutex {
public:
    static constexpr bool kReentrant = false;

    void lock() VIREON_ACQUIRE() {
        mutex.lock();
        holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock() VIREON_TRY_ACQUIRE(true) {
        if (!mutex.try_lock()) {
            return false;
        }
        holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    // As ProcessEnd::TryLock: false at once when this thread holds it, shared or not.
    bool try_lock_until(std::chrono::steady_clock::time_point deadline) VIREON_TRY_ACQUIRE(true) {
        return ProcessEnd::TryLock(*this, deadline);
    }
    void unlock() VIREON_RELEASE() {
        holder.store(std::thread::id(), std::memory_order_relaxed);
        mutex.unlock();
    }
    void lock_shared() VIREON_ACQUIRE_SHARED() {
        mutex.lock_shared();
        ScopedLock<Mutex> lock(sharersMutex);
        sharers.push_back(std::this_thread::get_id());
    }
    void unlock_shared() VIREON_RELEASE_SHARED() {
        {
            ScopedLock<Mutex> lock(sharersMutex);
            sharers.erase(std::find(sharers.begin(), sharers.end(), std::this_thread::get_id()));
        }
        mutex.unlock_shared();
    }

    bool HeldByThisThread() const { return HeldBy(std::this_thread::get_id()); }
    bool HeldBy(std::thread::id thread) const {
        if (thread == std::thread::id()) {
            return false;
        }
        if (holder.load(std::memory_order_relaxed) == thread) {
            return true;
        }
        ScopedLock<Mutex> lock(sharersMutex);
        return std::find(sharers.begin(), sharers.end(), thread) != sharers.end();
    }

private:
    std::shared_mutex mutex;
    std::atomic<std::thread::id> holder{};
    mutable Mutex sharersMutex;
    // One entry per shared hold.
    std::vector<std::thread::id> sharers VIREON_GUARDED_BY(sharersMutex);
};

// A recursive mutex that knows its holder: its holder takes it again at once, and a thread that acts
// for the exiting thread gives up at once on it while the exiting thread holds it (ProcessEnd::TryLock).
// Its locks are plain; the end takes it through ProcessEnd::Lock or TryLock.
class VIREON_CAPABILITY("mutex") OwnedRecursiveMutex {
public:
    static constexpr bool kReentrant = true;

    void lock() VIREON_ACQUIRE() {
        mutex.lock();
        Enter();
    }
    bool try_lock() VIREON_TRY_ACQUIRE(true) {
        if (!mutex.try_lock()) {
            return false;
        }
        Enter();
        return true;
    }
    bool try_lock_until(std::chrono::steady_clock::time_point deadline) VIREON_TRY_ACQUIRE(true) {
        return ProcessEnd::TryLock(*this, deadline);
    }
    void unlock() VIREON_RELEASE() {
        if (--depth == 0) {
            holder.store(std::thread::id(), std::memory_order_relaxed);
        }
        mutex.unlock();
    }

    bool HeldByThisThread() const { return HeldBy(std::this_thread::get_id()); }
    bool HeldBy(std::thread::id thread) const {
        return thread != std::thread::id() && holder.load(std::memory_order_relaxed) == thread;
    }

private:
    void Enter() {
        if (depth++ == 0) {
            holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
    }

    std::recursive_mutex mutex;
    std::atomic<std::thread::id> holder{};
    // Only its holder changes it.
    int depth = 0;
};
