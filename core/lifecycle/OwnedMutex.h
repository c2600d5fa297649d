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

// The exclusive side that both mutexes below share: the native mutex, the thread that holds it
// alone, and its lock, try-lock, timed try-lock and unlock. Within a step of the end, lock() takes
// the end's one deadline and raises ProcessEnd::GaveUp when it cannot lock (ProcessEnd::Lock); the
// timed try-lock is ProcessEnd::TryLock, false at once when this thread holds the mutex (as
// `Self::HeldByThisThread` says). Their scoped locks are those of core/Locks.h.
template <class Native, class Self>
class VIREON_CAPABILITY("mutex") BasicOwnedMutex {
public:
    // Its holder blocks on its own hold.
    static constexpr bool kReentrant = false;

    void lock() VIREON_ACQUIRE() {
        if (ProcessEnd::InStep()) {
            ProcessEnd::Lock(self());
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
    bool try_lock_until(std::chrono::steady_clock::time_point deadline) VIREON_TRY_ACQUIRE(true) {
        return ProcessEnd::TryLock(self(), deadline);
    }
    void unlock() VIREON_RELEASE() {
        holder.store(std::thread::id(), std::memory_order_relaxed);
        mutex.unlock();
    }

protected:
    BasicOwnedMutex() = default;

    // Only the holder itself ever finds its own id here.
    // For a thread other than the caller (one that acts for the exiting thread asks about the
    // exiting thread): a moment's answer.
    bool HeldAloneBy(std::thread::id thread) const {
        return thread != std::thread::id() && holder.load(std::memory_order_relaxed) == thread;
    }

    Native mutex;

private:
    Self& self() { return static_cast<Self&>(*this); }

    std::atomic<std::thread::id> holder{};
};

class OwnedMutex : public BasicOwnedMutex<std::mutex, OwnedMutex> {
public:
    bool HeldByThisThread() const { return HeldBy(std::this_thread::get_id()); }
    bool HeldBy(std::thread::id thread) const { return HeldAloneBy(thread); }
};

// A shared mutex that knows its holders, shared ones included: the end's exclusive lock gives up
// at once on a thread that holds it shared. Its shared locks are plain.
class OwnedSharedMutex : public BasicOwnedMutex<std::shared_mutex, OwnedSharedMutex> {
public:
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
        if (HeldAloneBy(thread)) {
            return true;
        }
        ScopedLock<Mutex> lock(sharersMutex);
        return std::find(sharers.begin(), sharers.end(), thread) != sharers.end();
    }

private:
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
