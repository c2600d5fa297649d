#pragma once

// Runs endings that must not run where they were set off: camera connectors whose last reference went
// on one of the library's own threads (core/lifecycle/OwnedThread.h), and a device loader whose last user
// let go on its own plug-and-play poll thread, or that a call's short-lived share left the last one
// (that call may have a time-out). Each runs on a thread of its own, so that no ending waits behind
// another, and none runs on a thread that it must join or whose call it would hold. Once the
// process's end has begun no thread starts: Run runs the ending where it was set off, and Start
// leaves it to its caller (an ending that must never run there, such as a loader's on its own
// poll thread).

#include <functional>

#include "core/lifecycle/Waits.h"

class TeardownThreads {
public:
    // Starts `ending` on a new thread; joins the threads of earlier endings that have finished.
    // Runs it on the calling thread when no thread can be started, or the process's end has begun.
    static void Run(std::function<void()> ending);
    // Starts `ending` on a new thread; false, with nothing run, when no thread can be started or the
    // process's end has begun.
    static bool Start(const std::function<void()>& ending);
    // At process exit: waits until `deadline` for the endings under way, but not for one that
    // closes a circle with the calling thread (it runs there, or waits for it; core/lifecycle/Waits.h), and
    // joins every thread that has finished; false when an ending outlasted the wait or closes a
    // circle. Such endings are let go.
    static bool AwaitAll(Waits::Clock::time_point deadline);
};
