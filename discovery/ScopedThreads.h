#pragma once

#include <deque>
#include <functional>

#include "core/lifecycle/OwnedThread.h"

// A group of worker threads that are all joined, in the order they were started, when the group
// is joined or destroyed. Starting a thread can fail; the threads already running are still joined
// before the failure leaves the scope, so no worker outlives the data it works on.
//
// The workers are the library's own threads (core/lifecycle/OwnedThread.h), and their joins wait
// through core/lifecycle/Waits.h without a deadline, also during the process's end: a body runs
// library code that waits for no other thread (a refresh with a time-out of its own, an open), and
// a join that gave up would leave it working on what the caller's scope frees. Where no thread may
// start (the process's end has begun), a body runs on the calling thread instead.
class ScopedThreads {
public:
    using Body = std::function<void()>;
    // Starts a body on the given thread; tests replace it to provoke a failing or refused start.
    using Launcher = std::function<void(OwnedThread& thread, Body body)>;

    ScopedThreads();
    explicit ScopedThreads(Launcher launcher);
    ScopedThreads(const ScopedThreads&) = delete;
    ScopedThreads& operator=(const ScopedThreads&) = delete;
    ~ScopedThreads();

    // Starts one thread running body; a failure to start passes to the caller.
    void Start(Body body);
    void JoinAll();

private:
    Launcher launcher;
    // A deque: an OwnedThread never moves.
    std::deque<OwnedThread> threads;
};
