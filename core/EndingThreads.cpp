/*
 * Runs endings each on a thread of its own so that the caller does not wait, and lets the
 * process's end wait for them until a deadline. All shared state is one never-freed Workers record
 * under a single mutex. Run appends a Worker and starts its thread, which marks itself done and
 * notifies; done workers are ended and removed at the next Run or AwaitAll. Once the process's end
 * has begun, or when a thread cannot start, the ending runs on the caller's thread instead.
 */
#include "core/EndingThreads.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/OwnedThread.h"
#include "core/ProcessEnd.h"

namespace {

// done is set by the worker's own thread, under the mutex, after its ending has returned.
struct Worker {
    OwnedThread thread;
    bool done = false;
};

struct Workers {
    std::mutex mutex;
    std::condition_variable finished;
    std::list<Worker> running;

    // Under the mutex.
    void JoinFinished() {
        // Only workers marked done are ended and erased; running ones stay, so the references
        // their lambdas hold remain valid.
        for (auto it = running.begin(); it != running.end();) {
            if (it->done) {
                it->thread.End();
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
};

// Never freed: an ending may still run while the process's statics are destroyed.
Workers& State() {
    static Workers* const state = new Workers;
    return *state;
}

}  // namespace

void EndingThreads::Run(std::function<void()> ending) {
    if (!ProcessEnd::Begun()) {
        Workers& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.JoinFinished();
        Worker& worker = state.running.emplace_back();
        try {
            // The list's nodes stay where they are until erased, and only finished ones are.
            worker.thread.Start([ending, &worker, &state] {
                // The ending runs without the mutex held, so it may itself call Run.
                ending();
                std::lock_guard<std::mutex> done(state.mutex);
                worker.done = true;
                state.finished.notify_all();
            });
            return;
        } catch (const std::system_error&) {
            // The mutex has been held since the emplace, so the last node is still the one just
            // added.
            state.running.pop_back();
        }
    }
    // Reached once the process's end has begun, or when the thread could not start.
    ending();
}

bool EndingThreads::AwaitAll(Waits::Clock::time_point deadline) {
    Workers& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    bool skipped = false;
    std::vector<std::thread::id> awaited;
    // Recomputed on every wake. A worker whose thread Waits::WouldCloseCircle reports is not
    // waited for, but skipped makes the result false. A default id is awaited without that check.
    auto unfinished = [&] {
        skipped = false;
        awaited.clear();
        for (const Worker& worker : state.running) {
            if (worker.done) {
                continue;
            }
            const std::thread::id id = worker.thread.Id();
            if (id != std::thread::id() && Waits::WouldCloseCircle(id)) {
                skipped = true;
            } else {
                awaited.push_back(id);
            }
        }
        return awaited.empty();
    };
    const Waits::Outcome outcome = Waits::Until(
        Waits::Kind::MayGiveUp, lock, state.finished, deadline, unfinished, [&] { return awaited; });
    state.JoinFinished();
    // True only when every unfinished worker was awaited and all of them finished before the
    // deadline.
    if (outcome == Waits::Outcome::Done && !skipped) {
        return true;
    }
    // Left to run on their own: nothing waits for them any more.
    for (Worker& worker : state.running) {
        if (!worker.done) {
            // Given a deadline that has already passed, so AwaitAll does not wait any longer.
            // These workers stay in the list.
            worker.thread.End(Waits::Kind::MayGiveUp, Waits::Clock::now());
        }
    }
    return false;
}
