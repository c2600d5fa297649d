#pragma once

// The process's end: it begins once, when the library's statics go, and has one deadline for all
// of its waits and locks, whatever the number of cameras. The end runs in steps (one engine, the
// loader); within a step every wait (core/Waits.h) and every lock of an OwnedMutex takes that
// deadline, and a lock that the ending thread holds itself is not waited for at all. A step whose
// wait or lock gave up is incomplete: the end then leaves what that step reaches in place.

#include <chrono>
#include <mutex>
#include <thread>

#include "core/Waits.h"

class ProcessEnd {
public:
    static constexpr std::chrono::seconds kLimit{5};

    // Sets the deadline; false when the end had begun already.
    static bool Begin();
    static bool Begun();
    // Waits::kForever before the end begins.
    static Waits::Clock::time_point Deadline();

    // Raised by a lock that a step cannot take (core/OwnedMutex.h).
    struct GaveUp {};

    // One step of the end on the calling thread. Destructors that lock must not run inside one.
    class Step {
    public:
        Step();
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        // No wait or lock of the step gave up.
        bool Complete() const { return !gaveUp; }

    private:
        friend class ProcessEnd;
        Step* outer;
        bool gaveUp = false;
    };

    // Locks `mutex`; within a step only until the end's deadline, and raises GaveUp after it.
    template <class Mutex>
    static std::unique_lock<Mutex> Lock(Mutex& mutex) {
        if (!InStep()) {
            return std::unique_lock<Mutex>(mutex);
        }
        if (!TryLockUntil(mutex, Deadline())) {
            NoteGaveUp();
            throw GaveUp();
        }
        return std::unique_lock<Mutex>(mutex, std::adopt_lock);
    }

    // Polls rather than a timed lock: ThreadSanitizer does not follow the clock-based waits of
    // timed mutexes, and the end locks this way only once.
    template <class Mutex>
    static bool TryLockUntil(Mutex& mutex, Waits::Clock::time_point deadline) {
        while (!mutex.try_lock()) {
            if (Waits::Clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The calling thread runs a step of the end.
    static bool InStep() { return current != nullptr; }
    // A wait or a lock of the running step gave up.
    static void NoteGaveUp() {
        if (current != nullptr) {
            current->gaveUp = true;
        }
    }

private:
    static inline thread_local Step* current = nullptr;
};
