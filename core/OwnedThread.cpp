#include "core/OwnedThread.h"

#include <utility>

#include "core/LibraryThread.h"

thread_local std::shared_ptr<OwnedThread::State> OwnedThread::current;

OwnedThread::~OwnedThread() { End(); }

void OwnedThread::Start(std::function<void()> body, const void* joinedBy) {
    auto started = std::make_shared<State>();
    std::lock_guard<std::mutex> lock(started->mutex);
    thread = std::thread([started, body = std::move(body), joinedBy] {
        {
            std::lock_guard<std::mutex> ready(started->mutex);  // until the owner has filed the thread
        }
        LibraryThread::MarkCurrent(joinedBy);
        current = started;
        body();
        std::lock_guard<std::mutex> done(started->mutex);
        started->done = true;
        started->finished.notify_all();
    });
    started->id = thread.get_id();
    state = std::move(started);
}

bool OwnedThread::IsCurrent() const { return state != nullptr && state->id == std::this_thread::get_id(); }

bool OwnedThread::Finished() const {
    if (!state) {
        return true;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->done;
}

bool OwnedThread::End(Waits::Kind kind, Waits::Clock::time_point deadline) {
    if (!state) {
        return true;
    }
    if (IsCurrent()) {
        Release();
        return true;
    }
    Waits::Outcome outcome;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        const std::thread::id id = state->id;
        outcome = Waits::Until(
            kind, lock, state->finished, deadline, [this] { return state->done; },
            [id] { return std::vector<std::thread::id>{id}; });
    }
    if (outcome != Waits::Outcome::Done) {
        Release();
        return false;
    }
    thread.join();
    state.reset();
    return true;
}

void OwnedThread::Release() {
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->letGo = true;
    }
    thread.detach();
    state.reset();
}

bool OwnedThread::LetGo() {
    if (!current) {
        return false;
    }
    std::lock_guard<std::mutex> lock(current->mutex);
    return current->letGo;
}
