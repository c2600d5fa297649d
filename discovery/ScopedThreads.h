#pragma once

#include <functional>
#include <thread>
#include <vector>

// A group of worker threads that are all joined, in the order they were started, when the group
// is joined or destroyed. Starting a thread can fail; the threads already running are still joined
// before the failure leaves the scope, so no worker outlives the data it works on.
class ScopedThreads {
public:
    using Body = std::function<void()>;
    using Launcher = std::function<std::thread(Body)>;

    ScopedThreads();
    // Tests replace the launcher to provoke a failing start.
    explicit ScopedThreads(Launcher launcher);
    ScopedThreads(const ScopedThreads&) = delete;
    ScopedThreads& operator=(const ScopedThreads&) = delete;
    ~ScopedThreads();

    // Starts one thread running body; a failure to start passes to the caller.
    void Start(Body body);
    void JoinAll();

private:
    Launcher launcher;
    std::vector<std::thread> threads;
};
