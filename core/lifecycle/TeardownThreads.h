#pragma once

// Runs endings that must not run where they were set off: camera connectors whose last reference went
// on one of the library's own threads (core/lifecycle/OwnedThread.h), and a device loader whose last user
// let go on its own plug-and-play poll thread, or that a call's short-lived share left the last one
// (that call may have a time-out). Each runs on a thread of its own, so that no ending waits behind
// another, and none runs on a thread that it must join or whose call it would hold. Once the
// process's end has begun no thread starts: Run runs the ending where it was set off, and Start
// leaves it to its caller (an ending that must never run there, such as a loader's on its own
// poll thread).
//
// The end's own steps are the exception (RunForTheEnd): each runs on a thread of its own, side by
// side, while the exiting thread waits for them until the end's deadline, so that a call into the
// consumer library that is slow or never returns keeps the exit no longer than that.

#include <functional>
#include <vector>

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
    // At process exit, on the exiting thread: runs every step on a thread of its own (acting for the
    // exiting thread, core/lifecycle/ProcessEnd.h) and waits until `deadline` for them, as AwaitAll
    // waits (a step that waits for the exiting thread is not waited for). True for each step that
    // returned true in time; one still running then is let go, and the caller keeps, for good,
    // everything that it reaches. Runs a step in place when no thread can be started for it, and
    // none once the deadline has passed (false for it).
    static std::vector<bool> RunForTheEnd(const std::vector<std::function<bool()>>& steps,
                                          Waits::Clock::time_point deadline);
};
