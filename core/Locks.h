#pragma once

// Mutexes and scoped locks that clang's thread-safety analysis follows (core/ThreadAnnotations.h).
// The standard library's lock guards are invisible to it, so a field guarded by a lock is reached
// only under these: ScopedLock and SharedScopedLock for a scope, UniqueLock for a lock that is let
// go and taken again or tried until a deadline, ConditionLock for the waits of a condition variable.
// The mutexes that the process's end takes are in core/lifecycle/OwnedMutex.h.

#include <chrono>
#include <mutex>

#include "core/ThreadAnnotations.h"

// A mutex of the kind `Native` (std::mutex, std::recursive_mutex, boost::mutex) as a capability.
// `NativeLock` is the lock that condition variables of that kind wait with (ConditionLock).
template <class Native, class NativeLock = std::unique_lock<Native>>
class VIREON_CAPABILITY("mutex") BasicMutex {
public:
    using NativeUniqueLock = NativeLock;

    BasicMutex() = default;
    BasicMutex(const BasicMutex&) = delete;
    BasicMutex& operator=(const BasicMutex&) = delete;

    void lock() VIREON_ACQUIRE() { mutex.lock(); }
    bool try_lock() VIREON_TRY_ACQUIRE(true) { return mutex.try_lock(); }
    void unlock() VIREON_RELEASE() { mutex.unlock(); }

    // For ConditionLock alone: a lock taken here is one that the analysis does not see.
    Native& native() { return mutex; }

private:
    Native mutex;
};

using Mutex = BasicMutex<std::mutex>;
using RecursiveMutex = BasicMutex<std::recursive_mutex>;

// Holds the mutex for its scope.
template <class M>
class VIREON_SCOPED_CAPABILITY ScopedLock {
public:
    explicit ScopedLock(M& mutex) VIREON_ACQUIRE(mutex) : mutex(mutex) { mutex.lock(); }
    // The caller has taken it already.
    ScopedLock(M& mutex, std::adopt_lock_t) VIREON_REQUIRES(mutex) : mutex(mutex) {}
    ~ScopedLock() VIREON_RELEASE() { mutex.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    M& mutex;
};

// Holds the mutex shared for its scope.
template <class M>
class VIREON_SCOPED_CAPABILITY SharedScopedLock {
public:
    explicit SharedScopedLock(M& mutex) VIREON_ACQUIRE_SHARED(mutex) : mutex(mutex) { mutex.lock_shared(); }
    ~SharedScopedLock() VIREON_RELEASE() { mutex.unlock_shared(); }
    SharedScopedLock(const SharedScopedLock&) = delete;
    SharedScopedLock& operator=(const SharedScopedLock&) = delete;

private:
    M& mutex;
};

// A lock of the mutex for its scope that may be let go and taken again, taken later, or tried
// until a deadline (a mutex with try_lock_until); it lets go at the end of the scope of what it
// holds then. Condition variables of the kind std::condition_variable_any wait with it.
template <class M>
class VIREON_SCOPED_CAPABILITY UniqueLock {
public:
    explicit UniqueLock(M& mutex) VIREON_ACQUIRE(mutex) : mutex(mutex), owns(true) { mutex.lock(); }
    // Not taken yet.
    UniqueLock(M& mutex, std::defer_lock_t) VIREON_EXCLUDES(mutex) : mutex(mutex) {}
    ~UniqueLock() VIREON_RELEASE() {
        if (owns) {
            mutex.unlock();
        }
    }
    UniqueLock(const UniqueLock&) = delete;
    UniqueLock& operator=(const UniqueLock&) = delete;

    void lock() VIREON_ACQUIRE() {
        mutex.lock();
        owns = true;
    }
    bool try_lock() VIREON_TRY_ACQUIRE(true) {
        owns = mutex.try_lock();
        return owns;
    }
    bool try_lock_until(std::chrono::steady_clock::time_point deadline) VIREON_TRY_ACQUIRE(true) {
        owns = mutex.try_lock_until(deadline);
        return owns;
    }
    void unlock() VIREON_RELEASE() {
        owns = false;
        mutex.unlock();
    }
    bool owns_lock() const { return owns; }

private:
    M& mutex;
    bool owns = false;
};

// A lock of a BasicMutex for its scope that the native kind's condition variables wait with
// (native()), and that may be let go and taken again meanwhile.
template <class M>
class VIREON_SCOPED_CAPABILITY ConditionLock {
public:
    using NativeLock = typename M::NativeUniqueLock;

    explicit ConditionLock(M& mutex) VIREON_ACQUIRE(mutex) : held(mutex.native()) {}
    // Takes it with `take(native mutex)`, which returns the native lock that holds it (a lock that
    // spins briefly before it sleeps).
    template <class Take>
    ConditionLock(M& mutex, Take take) VIREON_ACQUIRE(mutex) : held(take(mutex.native())) {}
    ~ConditionLock() VIREON_RELEASE() {}
    ConditionLock(const ConditionLock&) = delete;
    ConditionLock& operator=(const ConditionLock&) = delete;

    void lock() VIREON_ACQUIRE() { held.lock(); }
    void unlock() VIREON_RELEASE() { held.unlock(); }
    bool owns_lock() const { return held.owns_lock(); }

    // For a condition variable's wait, which lets go and takes it again before it returns.
    NativeLock& native() { return held; }

private:
    NativeLock held;
};

// The waits of a condition variable under a ConditionLock of `held`, for a predicate that requires
// `held` (VIREON_REQUIRES): the call shows that the caller holds it, which the analysis checks,
// while it does not follow the lock into the wait (native()) nor the predicate into it.
template <class M, class Condition, class Ready>
void ConditionWait([[maybe_unused]] M& held, ConditionLock<M>& lock, Condition& condition, Ready ready)
    VIREON_REQUIRES(held) VIREON_NO_THREAD_SAFETY_ANALYSIS {
    condition.wait(lock.native(), ready);
}
template <class M, class Condition, class Time, class Ready>
bool ConditionWaitUntil([[maybe_unused]] M& held, ConditionLock<M>& lock, Condition& condition,
                        const Time& deadline, Ready ready) VIREON_REQUIRES(held) VIREON_NO_THREAD_SAFETY_ANALYSIS {
    return condition.wait_until(lock.native(), deadline, ready);
}
template <class M, class Condition, class Duration, class Ready>
bool ConditionWaitFor([[maybe_unused]] M& held, ConditionLock<M>& lock, Condition& condition,
                      const Duration& duration, Ready ready) VIREON_REQUIRES(held) VIREON_NO_THREAD_SAFETY_ANALYSIS {
    return condition.wait_for(lock.native(), duration, ready);
}
