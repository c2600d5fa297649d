#pragma once

// A mutex that knows which thread holds it. Within a step of the process's end (core/ProcessEnd.h)
// it is taken with the end's one deadline, and a lock that the ending thread holds itself (the
// process ends from a callback or a trace line written under it) is not waited for at all: the
// lock raises ProcessEnd::GaveUp instead, and the step leaves that state in place.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/ProcessEnd.h"

class OwnedMutex {
public:
    void lock() {
        if (ProcessEnd::InStep()) {
            LockForTheEnd();
            return;
        }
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
    bool try_lock_until(std::chrono::steady_clock::time_point deadline) {
        return ProcessEnd::TryLockUntil(*this, deadline);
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

private:
    void LockForTheEnd() {
        if (HeldByThisThread() || !try_lock_until(ProcessEnd::Deadline())) {
            ProcessEnd::NoteGaveUp();
            throw ProcessEnd::GaveUp();
        }
    }

    std::mutex mutex;
    std::atomic<std::thread::id> holder{};
};
