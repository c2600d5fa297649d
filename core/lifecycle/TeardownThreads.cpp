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
#include "core/lifecycle/ProcessEnd.h"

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

namespace {

// The end's steps under way. Shared with their threads, which may outlive the wait (let go).
struct EndSteps {
    Mutex stepsMutex;
    std::condition_variable finished;
    // Per step: whether it returned, and what.
    std::vector<bool> done VIREON_GUARDED_BY(stepsMutex);
    std::vector<bool> succeeded VIREON_GUARDED_BY(stepsMutex);
    std::list<OwnedThread> threads;
};

bool RunStep(const std::function<bool()>& step) {
    try {
        return step();
    } catch (...) {
        return false;  // a step reports what it gave up on; anything it raised leaves it incomplete
    }
}

}  // namespace

std::vector<bool> TeardownThreads::RunForTheEnd(const std::vector<std::function<bool()>>& steps,
                                                Waits::Clock::time_point deadline) {
    // Never freed while a step may still run: a step that outlasts the wait keeps it.
    auto shared = std::make_shared<EndSteps>();
    EndSteps& state = *shared;
    {
        ScopedLock<Mutex> lock(state.stepsMutex);
        state.done.assign(steps.size(), false);
        state.succeeded.assign(steps.size(), false);
    }
    std::vector<std::thread::id> ids(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (Waits::Clock::now() >= deadline) {
            break;  // past the deadline what is left stays as it is: no step starts
        }
        OwnedThread& thread = state.threads.emplace_back();
        bool started = false;
        try {
            started = thread.StartForTheEnd([shared, step = steps[i], i]() mutable {
                ProcessEnd::ActForTheExitingThread();
                const bool succeeded = RunStep(step);
                // What the step holds goes before the end learns that it returned.
                step = nullptr;
                ScopedLock<Mutex> lock(shared->stepsMutex);
                shared->done[i] = true;
                shared->succeeded[i] = succeeded;
                shared->finished.notify_all();
            });
        } catch (const std::system_error&) {
            // No thread could be started: the step runs in place below.
        }
        if (started) {
            ids[i] = thread.Id();
            continue;
        }
        const bool succeeded = RunStep(steps[i]);
        ScopedLock<Mutex> lock(state.stepsMutex);
        state.done[i] = true;
        state.succeeded[i] = succeeded;
    }
    std::vector<bool> results;
    {
        ConditionLock<Mutex> lock(state.stepsMutex);
        auto unfinished = [&]() VIREON_REQUIRES(state.stepsMutex) {
            std::vector<std::thread::id> running;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                if (!state.done[i]) {
                    running.push_back(ids[i]);
                }
            }
            return running;
        };
        std::vector<std::thread::id> skipped;
        Waits::UntilAllButCircles(Waits::Kind::MayGiveUp, lock.native(), state.finished, deadline, unfinished,
                                  skipped);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            results.push_back(state.done[i] && state.succeeded[i]);
        }
    }
    // Joined when finished, else let go: nothing waits for them any more.
    for (OwnedThread& thread : state.threads) {
        thread.End(Waits::Kind::MayGiveUp, Waits::Clock::now());
    }
    return results;
}
