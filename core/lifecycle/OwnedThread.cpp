#include "core/lifecycle/OwnedThread.h"

#include <utility>
#include <vector>

#include "core/lifecycle/ProcessEnd.h"

thread_local std::shared_ptr<OwnedThread::State> OwnedThread::current;

OwnedThread::~OwnedThread() {
    StopForGood();
    End();
}

bool OwnedThread::Start(std::function<void()> body) {
    std::unique_lock<std::mutex> lock(control);
    if (!AwaitEndUnderWay(lock, Waits::Kind::MayGiveUp, ProcessEnd::Deadline())) {
        return false;
    }
    // The rule that the end keeps for every thread: none starts once it has begun.
    if (state || stoppedForGood.load() || ProcessEnd::Begun()) {
        return false;
    }
    auto started = std::make_shared<State>();
    started->owner = owner;
    std::lock_guard<std::mutex> filing(started->mutex);
    thread = std::thread([started, body = std::move(body)] {
        {
            std::lock_guard<std::mutex> ready(started->mutex);  // until the owner has filed the thread
        }
        current = started;
        body();
        std::lock_guard<std::mutex> done(started->mutex);
        started->done = true;
        started->finished.notify_all();
    });
    id = thread.get_id();
    state = std::move(started);
    return true;
}

void OwnedThread::StopForGood() {
    // Under `control`: a Start under way has filed its thread before the owner's End looks.
    std::lock_guard<std::mutex> lock(control);
    stoppedForGood = true;
}

bool OwnedThread::End(Waits::Kind kind) { return End(kind, ProcessEnd::Deadline()); }

bool OwnedThread::End(Waits::Kind kind, Waits::Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(control);
    if (!state) {
        return true;
    }
    if (IsCurrent()) {
        // An End under way on another thread joins it once the body has returned.
        state->letGo = true;
        if (!ending) {
            Release();
        }
        return true;
    }
    const std::shared_ptr<State> watched = state;
    if (ending) {
        // Joined or let go by that End; a thread started since is not the one the caller stopped.
        return AwaitEndUnderWay(lock, kind, deadline) && !watched->letGo.load();
    }
    ending = true;
    const std::thread::id target = id.load();
    lock.unlock();
    Waits::Outcome outcome;
    {
        std::unique_lock<std::mutex> finished(watched->mutex);
        outcome = Waits::Until(
            kind, finished, watched->finished, deadline, [&watched] { return watched->done; },
            [target] { return std::vector<std::thread::id>{target}; });
    }
    lock.lock();
    ending = false;
    ended.notify_all();
    if (outcome != Waits::Outcome::Done) {
        Release();
        return false;
    }
    thread.join();  // its body has returned: the thread only exits
    state.reset();
    id = std::thread::id();
    return true;
}

bool OwnedThread::AwaitEndUnderWay(std::unique_lock<std::mutex>& lock, Waits::Kind kind,
                                   Waits::Clock::time_point deadline) {
    return Waits::Until(
               kind, lock, ended, deadline, [this] { return !ending; },
               [this] { return std::vector<std::thread::id>{id.load()}; }) == Waits::Outcome::Done;
}

void OwnedThread::Release() {
    state->letGo = true;
    thread.detach();
    state.reset();
    id = std::thread::id();
}

bool OwnedThread::WasLetGo() { return current && current->letGo.load(); }

bool OwnedThread::OnLibraryThread() { return current != nullptr; }

const void* OwnedThread::CurrentOwner() { return current ? current->owner : nullptr; }
