#pragma once

// One of the library's own threads (image-callback, receive, event dispatch, plug-and-play poll,
// ending threads), started and ended through its owner object only. Its starts and ends are safe
// beside each other on any threads:
// - it is never started and joined, or joined twice, at the same time: an End waits for an End
//   under way on another thread, and a Start waits for it too;
// - once its owner stopped it for good (StopForGood, the destructor), or once the process's end has
//   begun (core/lifecycle/ProcessEnd.h), it is not started again: Start refuses. The end's own
//   steps alone start then, on the exiting thread (StartForTheEnd, core/lifecycle/TeardownThreads.h).
// Ending it is the one place that decides between joining the thread and letting it go on its own:
// - on the thread itself (its body let go of its owner, or the process ends there) it lets itself
//   go: the body learns it through WasLetGo() and must leave without touching what its owner owns;
//   so does the thread that runs the process's exit, wherever it is ended from (its body never
//   returns);
// - elsewhere it waits for the body to return through Waits: when that wait closes a circle
//   (the thread waits for the caller) or passes its deadline, the thread is let go as well and
//   End returns false, so that the caller frees nothing that the thread can reach.
//
// It also answers "am I one of the library's threads?": threads on which application code runs
// (callbacks, trace lines), where whatever the application lets go of must not join another of
// these threads in place, since that thread may be waiting for this one.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/lifecycle/Waits.h"

class OwnedThread {
public:
    OwnedThread() = default;
    // `owner` is what CurrentOwner() tells on the thread; compared only, never followed.
    explicit OwnedThread(const void* owner) : owner(owner) {}
    // Stops the thread for good and ends it as End() does.
    ~OwnedThread();
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // Starts `body` on a new thread; false, with nothing started, when a thread runs already, when
    // it was stopped for good, once the process's end has begun, or when the wait for an End under
    // way gave up. Raises std::system_error when no thread can be started.
    bool Start(std::function<void()> body);
    // Start for one of the end's own steps: once the end has begun, and only on the exiting thread
    // (core/lifecycle/TeardownThreads.h); refused elsewhere.
    bool StartForTheEnd(std::function<void()> body);
    // A thread was started and has not been ended (joined or let go) yet.
    bool Started() const { return Id() != std::thread::id(); }
    // The calling thread is this thread; safe beside the owner's Start and End.
    bool IsCurrent() const { return id.load() == std::this_thread::get_id(); }
    // The running thread's id, for a wait that names it (core/lifecycle/Waits.h); empty when none runs.
    std::thread::id Id() const { return id.load(); }

    // The body was told to stop by the caller. Joins the thread once the body has returned, or lets
    // it go (see above); true when it was joined, let itself go, or none was running. Without a
    // deadline of its own it has the process end's (none before the end begins).
    bool End(Waits::Kind kind = Waits::Kind::MayGiveUp);
    bool End(Waits::Kind kind, Waits::Clock::time_point deadline);
    // No Start succeeds any more; a running thread goes on until its End.
    void StopForGood();
    bool StoppedForGood() const VIREON_NO_THREAD_SAFETY_ANALYSIS { return stoppedForGood.load(); }

    // For a body: its owner let it go, and may be gone.
    static bool WasLetGo();
    // The calling thread is one of the library's own threads.
    static bool OnLibraryThread();
    // The owner named at construction of the owned thread that runs here; null elsewhere.
    static const void* CurrentOwner();

private:
    struct State {
        Mutex finishedMutex;
        std::condition_variable finished;
        bool done VIREON_GUARDED_BY(finishedMutex) = false;
        std::atomic<bool> letGo{false};
        const void* owner = nullptr;
    };

    bool Launch(std::function<void()> body, bool forTheEnd);
    // Waits until no End runs on another thread; false when the wait gave up.
    bool AwaitEndUnderWay(ConditionLock<Mutex>& lock, Waits::Kind kind, Waits::Clock::time_point deadline)
        VIREON_REQUIRES(control);
    void Release() VIREON_REQUIRES(control);

    const void* const owner = nullptr;
    // Orders every Start and End.
    Mutex control;
    // Signals that an End under way finished.
    std::condition_variable ended;
    // An End waits for the body on another thread, without `control`.
    bool ending VIREON_GUARDED_BY(control) = false;
    // Read without the lock (StoppedForGood): an atomic whose writes `control` orders.
    std::atomic<bool> stoppedForGood VIREON_GUARDED_BY(control){false};
    std::shared_ptr<State> state VIREON_GUARDED_BY(control);
    std::thread thread VIREON_GUARDED_BY(control);
    std::atomic<std::thread::id> id{};
    // The state of the owned thread that runs on this thread, if any.
    static thread_local std::shared_ptr<State> current;
};
