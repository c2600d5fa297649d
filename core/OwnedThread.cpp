/*
 * Runs a body on a new thread and ends it either by joining once the body sets done, or by
 * detaching it and setting letGo. Start and the body share one State through shared_ptr, and the
 * thread_local current lets the body reach that State after its owner has dropped it.
 */
#include "core/OwnedThread.h"

#include <utility>

#include "core/LibraryThread.h"
#include "core/ProcessEnd.h"

thread_local std::shared_ptr<OwnedThread::State> OwnedThread::current;

OwnedThread::~OwnedThread() { End(); }

void OwnedThread::Start(std::function<void()> body) {
    auto started = std::make_shared<State>();
    // Held until Start returns, so the body blocks at its first lock until id and state are filed,
    // and IsCurrent already answers true on the new thread.
    std::lock_guard<std::mutex> lock(started->mutex);
    thread = std::thread([started, body = std::move(body)] {
        {
            std::lock_guard<std::mutex> ready(started->mutex);  // until the owner has filed the thread
        }
        LibraryThread::MarkCurrent();
        current = started;
        body();
        std::lock_guard<std::mutex> done(started->mutex);
        started->done = true;
        started->finished.notify_all();
    });
    id = thread.get_id();
    state = std::move(started);
}

bool OwnedThread::End(Waits::Kind kind) { return End(kind, ProcessEnd::Deadline()); }

bool OwnedThread::End(Waits::Kind kind, Waits::Clock::time_point deadline) {
    if (!state) {
        return true;
    }
    // A thread cannot join itself, so ending from inside the body detaches it instead.
    if (IsCurrent()) {
        Release();
        return true;
    }
    Waits::Outcome outcome;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        const std::thread::id target = id.load();
        outcome = Waits::Until(
            kind, lock, state->finished, deadline, [this] { return state->done; },
            [target] { return std::vector<std::thread::id>{target}; });
    }
    if (outcome != Waits::Outcome::Done) {
        Release();
        return false;
    }
    thread.join();
    state.reset();
    id = std::thread::id();
    return true;
}

void OwnedThread::Release() {
    state->letGo = true;
    thread.detach();
    state.reset();
    id = std::thread::id();
}

bool OwnedThread::LetGo() {
    return current && current->letGo.load();
}
