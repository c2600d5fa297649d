#pragma once

// Runs endings that must not run where they were set off: camera engines whose last reference went
// on one of the library's own threads (core/LibraryThread.h), and a device loader whose last user
// let go on its own plug-and-play poll thread. Each runs on a thread of its own, so that no ending
// waits behind another, and none runs on a thread that it must join.

#include <chrono>
#include <functional>

class EndingThreads {
public:
    // Starts `ending` (of `subject`, when it ends one engine) on a new thread; joins the threads of
    // earlier endings that have finished. Runs it on the calling thread when no thread can be
    // started.
    static void Run(std::function<void()> ending, const void* subject = nullptr);
    // At process exit: waits up to `limit` for the endings under way but the calling thread's own
    // and that of `skipped` (an ending that waits for the calling thread), and joins every thread
    // that has finished; false when an ending outlasted the wait or was skipped.
    static bool AwaitAll(std::chrono::milliseconds limit, const void* skipped = nullptr);
};
