/*
 * Runs each body on a thread through a replaceable launcher, or on the calling thread when the
 * launcher left it unstarted, and joins every thread in start order on JoinAll or destruction.
 */
#include "discovery/ScopedThreads.h"

#include <utility>

ScopedThreads::ScopedThreads()
    : ScopedThreads([](OwnedThread& thread, Body body) { thread.Start(std::move(body)); }) {}

ScopedThreads::ScopedThreads(Launcher launcher) : launcher(std::move(launcher)) {}

ScopedThreads::~ScopedThreads() { JoinAll(); }

void ScopedThreads::Start(Body body) {
    OwnedThread& thread = threads.emplace_back();
    // Passes the launcher a copy, so body is still whole for the run on the calling thread below.
    launcher(thread, body);
    if (!thread.Started()) {
        body();  // no thread may start now: the work is done all the same
    }
}

void ScopedThreads::JoinAll() {
    for (OwnedThread& thread : threads) {
        thread.End(Waits::Kind::MayGiveUp, Waits::kForever);
    }
    threads.clear();
}
