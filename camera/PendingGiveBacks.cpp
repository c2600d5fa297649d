#include "camera/PendingGiveBacks.h"

#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "camera/CameraConnector.h"
#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/lifecycle/ForkGate.h"
#include "core/lifecycle/Waits.h"

namespace {

struct Ending {
    std::uint64_t order;  // in which it was filed
    bool gaveBack;
    std::thread::id thread;  // that runs the connector's destruction, once it has begun
};

struct Endings {
    Mutex endingsMutex;
    std::condition_variable changed;
    std::map<const CameraConnector*, Ending> pending VIREON_GUARDED_BY(endingsMutex);
    std::uint64_t filed VIREON_GUARDED_BY(endingsMutex) = 0;
};

// Never freed: connectors may still end while the process's statics are destroyed.
Endings& State() {
    static Endings* state = new Endings;
    return *state;
}

// Which endings the calling thread may wait for (see AwaitEarlier).
struct Caller {
    // The connector whose ending joins this thread before its give-back, if any.
    const CameraConnector* const joinedFirst = CameraConnector::JoinedThreadOwner();

    bool Awaits(const std::pair<const CameraConnector* const, Ending>& ending, std::uint64_t mark) const {
        return ending.second.order <= mark && !ending.second.gaveBack && ending.first != joinedFirst;
    }
    bool AwaitsAny(const Endings& state, std::uint64_t mark) const VIREON_REQUIRES(state.endingsMutex) {
        // A thread whose own connector is ending holds that ending up: another ending may wait for it.
        if (joinedFirst != nullptr && state.pending.count(joinedFirst) != 0) {
            return false;
        }
        for (const auto& ending : state.pending) {
            if (Awaits(ending, mark)) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace

void PendingGiveBacks::Hold(CameraConnector& camera) { ++camera.applicationHolders; }

void PendingGiveBacks::Release(CameraConnector& camera) {
    if (ForkGate::InChild()) {
        return;  // the connector is left as it is: its callbacks run on the parent's threads
    }
    if (camera.applicationHolders.fetch_sub(1) != 1) {
        return;
    }
    // Filed only afterwards: a running image callback is no part of the ending that others wait for.
    camera.EndApplicationUse();
    if (!camera.connected) {
        return;
    }
    Endings& state = State();
    ScopedLock<Mutex> lock(state.endingsMutex);
    state.pending[&camera] = Ending{++state.filed, false, std::thread::id()};
}

void PendingGiveBacks::Begins(const CameraConnector* camera) {
    Endings& state = State();
    ScopedLock<Mutex> lock(state.endingsMutex);
    const auto found = state.pending.find(camera);
    if (found != state.pending.end()) {
        found->second.thread = std::this_thread::get_id();
        state.changed.notify_all();
    }
}

void PendingGiveBacks::GaveBack(const CameraConnector* camera) {
    Endings& state = State();
    ScopedLock<Mutex> lock(state.endingsMutex);
    const auto found = state.pending.find(camera);
    if (found != state.pending.end()) {
        found->second.gaveBack = true;
        state.changed.notify_all();
    }
}

void PendingGiveBacks::Finish(const CameraConnector* camera) {
    Endings& state = State();
    ScopedLock<Mutex> lock(state.endingsMutex);
    if (state.pending.erase(camera) != 0) {
        state.changed.notify_all();
    }
}

std::uint64_t PendingGiveBacks::Mark() {
    const Caller caller;
    Endings& state = State();
    ScopedLock<Mutex> lock(state.endingsMutex);
    return caller.AwaitsAny(state, state.filed) ? state.filed : 0;
}

bool PendingGiveBacks::AwaitEarlier(std::uint64_t mark) {
    if (mark == 0) {
        return false;
    }
    const Caller caller;
    Endings& state = State();
    ConditionLock<Mutex> lock(state.endingsMutex);
    // Whom the wait depends on: the threads that run those endings, once known (core/lifecycle/Waits.h).
    auto ending = [&]() VIREON_REQUIRES(state.endingsMutex) {
        std::vector<std::thread::id> threads;
        for (const auto& pending : state.pending) {
            if (caller.Awaits(pending, mark)) {
                threads.push_back(pending.second.thread);
            }
        }
        return threads;
    };
    const Waits::Outcome outcome = Waits::Until(
        Waits::Kind::MayGiveUp, state.endingsMutex, lock.native(), state.changed, Waits::Clock::now() + Waits::kTeardownLimit,
        [&]() VIREON_REQUIRES(state.endingsMutex) { return !caller.AwaitsAny(state, mark); }, ending);
    if (outcome == Waits::Outcome::Deadline) {
        for (auto it = state.pending.begin(); it != state.pending.end();) {
            it = caller.Awaits(*it, mark) ? state.pending.erase(it) : std::next(it);
        }
    }
    return true;
}
