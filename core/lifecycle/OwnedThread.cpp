#include "core/lifecycle/OwnedThread.h"

#include <utility>
#include <vector>

#include "core/lifecycle/ProcessEnd.h"

thread_local std::shared_ptr<OwnedThread::State> OwnedThread::current;

OwnedThread::~OwnedThread() {
    StopForGood();
    End();
}

bool OwnedThread::Start(std::function<void()> body) { return Launch(std::move(body), false); }

bool OwnedThread::StartForTheEnd(std::function<void()> body) {
    if (!ProcessEnd::Begun() || ProcessEnd::ExitingThread() != std::this_thread::get_id()) {
        return false;
    }
    return Launch(std::move(body), true);
}

bool OwnedThread::Launch(std::function<void()> body, bool forTheEnd) {
    ConditionLock<Mutex> lock(control);
    if (!AwaitEndUnderWay(lock, Waits::Kind::MayGiveUp, ProcessEnd::Deadline())) {
        return false;
    }
    // The rule that the end keeps for every thread but its own steps': none starts once it has begun.
    if (state || stoppedForGood.load() || (ProcessEnd::Begun() && !forTheEnd)) {
        return false;
    }
    auto started = std::make_shared<State>();
    started->owner = owner;
    // Held until the owner has filed the thread (`id`, an atomic, and `thread`, under `control`),
    // which the body may ask for (IsCurrent) from its first step.
    ScopedLock<Mutex> filing(started->finishedMutex);  // lock unseen: no field, a handshake
    thread = std::thread([started, body = std::move(body)] {
        {
            ScopedLock<Mutex> ready(started->finishedMutex);  // lock unseen: no field, waits for the filing
        }
        current = started;
        body();
        ScopedLock<Mutex> done(started->finishedMutex);
        started->done = true;
        started->finished.notify_all();
    });
    id = thread.get_id();
    state = std::move(started);
    return true;
}

void OwnedThread::StopForGood() {
    // Under `control`: a Start under way has filed its thread before the owner's End looks.
    ScopedLock<Mutex> lock(control);
    stoppedForGood = true;
}

bool OwnedThread::End(Waits::Kind kind) { return End(kind, ProcessEnd::Deadline()); }

bool OwnedThread::End(Waits::Kind kind, Waits::Clock::time_point deadline) {
    ConditionLock<Mutex> lock(control);
    if (!state) {
        return true;
    }
    // The thread that runs the process's exit never returns to its body.
    if (IsCurrent() || (ProcessEnd::Begun() && id.load() == ProcessEnd::ExitingThread())) {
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
        ConditionLock<Mutex> finished(watched->finishedMutex);
        outcome = Waits::Until(
            kind, watched->finishedMutex, finished.native(), watched->finished, deadline,
            [&watched]() VIREON_REQUIRES(watched->finishedMutex) { return watched->done; },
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

bool OwnedThread::AwaitEndUnderWay(ConditionLock<Mutex>& lock, Waits::Kind kind,
                                   Waits::Clock::time_point deadline) {
    return Waits::Until(
               kind, control, lock.native(), ended, deadline, [this]() VIREON_REQUIRES(control) { return !ending; },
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
