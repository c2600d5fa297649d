#pragma once

// The process's end: it begins once, when the library's statics go, and has one deadline for all
// of its waits and locks, whatever the number of cameras: Waits::kTeardownLimit after it began.
// The end runs in steps (one connector, the loader); within a step every wait
// (core/lifecycle/Waits.h) and every lock of an OwnedMutex takes that deadline, and a lock that
// the exiting thread holds itself is not waited for at all. The steps run on threads of their own
// (TeardownThreads::RunForTheEnd), so that no call into the consumer library keeps the exiting thread past
// the deadline; such a thread acts for the exiting one. A step whose wait or lock gave up is
// incomplete: the end then leaves what that step reaches in place. Every lock and teardown of the
// end takes this one deadline (TryLock, DeadlineFromNow), none a limit of its own.

#include <chrono>
#include <mutex>
#include <thread>

#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/lifecycle/Waits.h"

class ProcessEnd {
public:
    // What a call refused for the end says.
    static constexpr const char* kEndedText = "The consumer library is not available: the process is ending.";

    // Sets the deadline; false when the end had begun already.
    static bool Begin();
    static bool Begun();
    // The thread that runs the end (the one that exits); the empty id before the end begins.
    static std::thread::id ExitingThread();
    // Waits::kForever before the end begins.
    static Waits::Clock::time_point Deadline();

    // Raises NoAccessException(kEndedText): how an owner refuses a call for the end, such as every
    // callback enable once the end has begun (a start of a library thread refused by OwnedThread,
    // a registration refused by CallbackRegistry).
    [[noreturn]] static void Refuse();

    // Raised by a lock that a step cannot take (core/lifecycle/OwnedMutex.h).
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

    // The end's one way to take a lock (the locks of a step, the holder's, the loader's release):
    // until `deadline`, and not at all when the calling thread holds `mutex` itself and would block
    // on its own hold, or acts for the exiting thread and that one holds it (the process ends from a
    // callback or a trace line written under it). So the
    // end takes only a mutex that knows its holders: an OwnedMutex or OwnedSharedMutex
    // (core/lifecycle/OwnedMutex.h, whose try_lock_until comes here), or a RecursiveMutex
    // (core/Locks.h), which its holder takes again at once. False, holding nothing, when it gave up. Polls rather than a
    // timed lock: ThreadSanitizer does not follow the clock-based waits of timed mutexes, and the
    // end takes few locks.
    template <class Mutex>
    static bool TryLock(Mutex& mutex, Waits::Clock::time_point deadline) VIREON_TRY_ACQUIRE(true, mutex) {
        if (BlocksOnItself(mutex)) {
            return false;
        }
        while (!mutex.try_lock()) {
            if (Waits::Clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Locks `mutex`; within a step as TryLock with the end's deadline, and raises GaveUp after it.
    // The caller lets go of it (a ScopedLock that adopts it, core/Locks.h).
    template <class Mutex>
    static void Lock(Mutex& mutex) VIREON_ACQUIRE(mutex) {
        if (!InStep()) {
            mutex.lock();
            return;
        }
        if (!TryLock(mutex, Deadline())) {
            NoteGaveUp();
            throw GaveUp();
        }
    }

    // The deadline of a teardown that belongs to the end: the end's once it has begun, else one
    // Waits::kTeardownLimit from now (a teardown that runs without it, or before it).
    static Waits::Clock::time_point DeadlineFromNow();

    // The calling thread runs a step of the end.
    static bool InStep() { return current != nullptr; }
    // The calling thread runs steps for the exiting thread, which waits for it: that thread's locks
    // are its own, as far as TryLock goes. Set once, on a thread of the end's own.
    static void ActForTheExitingThread() { actsForExit = true; }
    // A wait or a lock of the running step gave up.
    static void NoteGaveUp() {
        if (current != nullptr) {
            current->gaveUp = true;
        }
    }

private:
    template <class Mutex>
    static bool BlocksOnItself(const Mutex& mutex) {
        return (!Mutex::kReentrant && mutex.HeldByThisThread()) ||
               (actsForExit && ExitingThread() != std::this_thread::get_id() && mutex.HeldBy(ExitingThread()));
    }
    static bool BlocksOnItself(const RecursiveMutex&) { return false; }

    static inline thread_local Step* current = nullptr;
    static inline thread_local bool actsForExit = false;
};
