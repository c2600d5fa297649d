#include "core/lifecycle/TeardownThreads.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/lifecycle/OwnedThread.h"

namespace {

struct Worker {
    OwnedThread thread;
};

struct Workers {
    Mutex workersMutex;
    std::condition_variable finished;
    std::list<Worker> running VIREON_GUARDED_BY(workersMutex);
    // The workers of `running` whose ending has returned, the last thing they do under workersMutex.
    std::set<const Worker*> done VIREON_GUARDED_BY(workersMutex);

    // Called by the worker's thread when its ending has returned.
    void Finish(const Worker& worker) {
        ScopedLock<Mutex> lock(workersMutex);
        done.insert(&worker);
        finished.notify_all();
    }

    bool Done(const Worker& worker) const VIREON_REQUIRES(workersMutex) { return done.count(&worker) != 0; }

    void JoinFinished() VIREON_REQUIRES(workersMutex) {
        for (auto it = running.begin(); it != running.end();) {
            if (Done(*it)) {
                it->thread.End();
                done.erase(&*it);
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

void TeardownThreads::Run(std::function<void()> ending) {
    if (!Start(ending)) {
        ending();
    }
}

bool TeardownThreads::Start(const std::function<void()>& ending) {
    Workers& state = State();
    ScopedLock<Mutex> lock(state.workersMutex);
    state.JoinFinished();
    Worker& worker = state.running.emplace_back();
    try {
        // The list's nodes stay where they are until erased, and only finished ones are.
        // Refused once the process's end has begun (core/lifecycle/OwnedThread.h).
        const bool started = worker.thread.Start([ending, &worker, &state] {
            ending();
            state.Finish(worker);
        });
        if (started) {
            return true;
        }
    } catch (const std::system_error&) {
        // No thread could be started: as after a refusal.
    }
    state.running.pop_back();
    return false;
}

bool TeardownThreads::AwaitAll(Waits::Clock::time_point deadline) {
    Workers& state = State();
    ConditionLock<Mutex> lock(state.workersMutex);
    auto unfinished = [&]() VIREON_REQUIRES(state.workersMutex) {
        std::vector<std::thread::id> threads;
        for (const Worker& worker : state.running) {
            if (!state.Done(worker)) {
                threads.push_back(worker.thread.Id());
            }
        }
        return threads;
    };
    std::vector<std::thread::id> skipped;
    const Waits::Outcome outcome = Waits::UntilAllButCircles(Waits::Kind::MayGiveUp, state.workersMutex, lock.native(),
                                                             state.finished, deadline, unfinished, skipped);
    state.JoinFinished();
    if (outcome == Waits::Outcome::Done && skipped.empty()) {
        return true;
    }
    // Left to run on their own: nothing waits for them any more.
    for (Worker& worker : state.running) {
        if (!state.Done(worker)) {
            worker.thread.End(Waits::Kind::MayGiveUp, Waits::Clock::now());
        }
    }
    return false;
}
