#pragma once

// Every blocking wait of the library on another thread goes through here: joining a library
// thread (OwnedThread), waiting for a running callback to return, for an ending, a give-back or a
// loader's retirement, and the waits of the process's end. It records which thread waits for
// which, so that no wait ever blocks on a thread that waits for it, directly or through a chain.
//
// A wait that would close such a circle does not block: it reports Outcome::Circle, and its
// caller frees nothing that the awaited work can reach (it leaves that work in place). One kind of
// wait never gives up: a drop or a disable waiting for a running call of the application's callback
// (Kind::CallbackReturn), since the application frees the callback object once it returns. A
// circle with any other wait in it is broken at that other wait, also when that wait began first
// (it wakes within a slice and gives up). A circle of callback-return waits alone is the
// application's deadlock (two callbacks that drop each other's camera at the same moment): a
// level-4 trace line says so, and the waits go on.

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "core/ThreadAnnotations.h"

class Waits {
public:
    using Clock = std::chrono::steady_clock;
    using Thread = std::thread::id;

    enum class Kind {
        // Joins, endings, give-backs, retirements: gives up rather than close a circle.
        MayGiveUp,
        // A drop or a disable waiting for the application's running callback: never gives up.
        CallbackReturn,
    };
    enum class Outcome { Done, Circle, Deadline };

    // No deadline: for waits whose end does not depend on the application (a thread told to stop
    // that runs library code alone) and for callback-return waits.
    static constexpr Clock::time_point kForever = Clock::time_point::max();

    // Whether the calling thread waiting for `target` would close a circle (also: target is itself).
    static bool WouldCloseCircle(Thread target);

    // Waits on `condition` (a std::condition_variable or _any, `lock` held) until `ready()` holds.
    // `targets()` names the threads the wait depends on now; both are asked under `lock` again
    // after every wake-up and every kSlice at the least, since targets change and a circle may form
    // later. Done when ready; Circle when a target closes a circle (see above); Deadline when
    // `deadline` passed first. Not checked by the thread-safety analysis, which does not follow a
    // lock handed in: `ready` and `targets` may require the caller's lock (VIREON_REQUIRES).
    template <class Lock, class Condition, class Ready, class Targets>
    static Outcome Until(Kind kind, Lock& lock, Condition& condition, Clock::time_point deadline, Ready ready,
                         Targets targets) VIREON_NO_THREAD_SAFETY_ANALYSIS {
        Waiting waiting(kind);
        while (!ready()) {
            if (!waiting.For(targets())) {
                return GaveUp(Outcome::Circle);
            }
            const Clock::time_point now = Clock::now();
            if (now >= deadline) {
                return GaveUp(Outcome::Deadline);
            }
            condition.wait_until(lock, deadline - now > kSlice ? now + kSlice : deadline);
        }
        return Outcome::Done;
    }

    // Until for a `ready` and `targets` that require `held`, the mutex that `lock` holds: the
    // analysis checks at the call that the caller holds it.
    template <class M, class Lock, class Condition, class Ready, class Targets>
    static Outcome Until(Kind kind, [[maybe_unused]] M& held, Lock& lock, Condition& condition,
                         Clock::time_point deadline, Ready ready, Targets targets)
        VIREON_REQUIRES(held) VIREON_NO_THREAD_SAFETY_ANALYSIS {
        return Until(kind, lock, condition, deadline, std::move(ready), std::move(targets));
    }

    // Waits as Until does, until `pending()` (asked under `lock`) names no thread that it waits for.
    // It waits for none that would close a circle: such a thread is skipped, and `skipped` gets the
    // ones skipped at the end. A thread not known yet (an empty id) is waited for. Done also when
    // only skipped ones are left. Not checked by the analysis either (see Until).
    // The form with `held` is the one for a `pending` that requires it (see Until).
    template <class Lock, class Condition, class Pending>
    static Outcome UntilAllButCircles(Kind kind, Lock& lock, Condition& condition, Clock::time_point deadline,
                                      Pending pending,
                                      std::vector<Thread>& skipped) VIREON_NO_THREAD_SAFETY_ANALYSIS {
        std::vector<Thread> awaited;
        auto sorted = [&]() VIREON_NO_THREAD_SAFETY_ANALYSIS {
            skipped.clear();
            awaited.clear();
            for (const Thread thread : pending()) {
                (thread != Thread() && WouldCloseCircle(thread) ? skipped : awaited).push_back(thread);
            }
            return awaited.empty();
        };
        return Until(kind, lock, condition, deadline, sorted, [&] { return awaited; });
    }
    template <class M, class Lock, class Condition, class Pending>
    static Outcome UntilAllButCircles(Kind kind, [[maybe_unused]] M& held, Lock& lock, Condition& condition,
                                      Clock::time_point deadline, Pending pending, std::vector<Thread>& skipped)
        VIREON_REQUIRES(held) VIREON_NO_THREAD_SAFETY_ANALYSIS {
        return UntilAllButCircles(kind, lock, condition, deadline, std::move(pending), skipped);
    }

    // How often a waiter looks at the graph again.
    static constexpr std::chrono::milliseconds kSlice{5};

    // The longest the library waits for a teardown: the process's end as a whole
    // (core/lifecycle/ProcessEnd.h), a connect for the devices that earlier endings give back
    // (camera/PendingGiveBacks.h), a new device loader for the previous one to unregister its
    // interfaces (discovery/TARVEX2Interface.h).
    static constexpr std::chrono::seconds kTeardownLimit{5};

private:
    // A wait gave up: within a step of the process's end, that step is incomplete.
    static Outcome GaveUp(Outcome outcome);

    // The calling thread's entry in the graph for its scope.
    class Waiting {
    public:
        explicit Waiting(Kind kind);
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
        // Records the targets; false when this wait must give up (it closes a circle, or a later
        // wait broke a circle here).
        bool For(const std::vector<Thread>& targets);

    private:
        // This wait runs inside another one of its thread (a trace line's callback that waits),
        // whose entry it gives back when it ends.
        const bool inner;
        bool reportedDeadlock = false;
    };
};
