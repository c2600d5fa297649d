#pragma once

// One of the library's own threads (image-callback, receive, event dispatch, plug-and-play poll,
// ending threads), started and ended through its owner object only. Ending it is the one place
// that decides between joining the thread and letting it go on its own:
// - on the thread itself (its body let go of its owner, or the process ends there) it lets itself
//   go: the body learns it through LetGo() and must leave without touching what its owner owns;
// - elsewhere it waits for the body to return through Waits: when that wait closes a circle
//   (the thread waits for the caller) or passes its deadline, the thread is let go as well and
//   End returns false, so that the caller frees nothing that the thread can reach.
// The thread is marked as a library thread (core/LibraryThread.h) before its body runs.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/Waits.h"

class OwnedThread {
public:
    OwnedThread() = default;
    // Ends the thread as End() does.
    ~OwnedThread();
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // Starts `body` on a new thread. Raises std::system_error when no thread can be started. Only
    // when no thread is running.
    void Start(std::function<void()> body);
    // A thread was started and has not been ended (joined or let go) yet.
    bool Started() const { return state != nullptr; }
    // The calling thread is this thread; safe beside the owner's Start and End.
    bool IsCurrent() const { return id.load() == std::this_thread::get_id(); }
    // The running thread's id, for a wait that names it (core/Waits.h); empty when none runs.
    std::thread::id Id() const { return id.load(); }

    // The body was told to stop by the caller. Joins the thread once the body has returned, or lets
    // it go (see above); true when it was joined, let itself go, or none was running. Without a
    // deadline of its own it has the process end's (none before the end begins).
    bool End(Waits::Kind kind = Waits::Kind::MayGiveUp);
    bool End(Waits::Kind kind, Waits::Clock::time_point deadline);

    // For a body: its owner let it go, and may be gone.
    static bool LetGo();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::atomic<bool> letGo{false};
    };

    void Release();

    std::shared_ptr<State> state;
    std::thread thread;
    std::atomic<std::thread::id> id{};
    // The state of the owned thread that runs on this thread, if any.
    static thread_local std::shared_ptr<State> current;
};
