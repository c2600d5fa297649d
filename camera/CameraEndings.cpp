/*
 * Keeps a process-wide table, under one mutex, of the connectors whose last application holder let
 * go while they were connected, each stamped with a rising filing number. Finish removes a
 * connector's entry and wakes the waiters. AwaitEarlier sleeps on the condition variable until the
 * entries stamped up to its starting count are gone.
 */
#include "camera/CameraEndings.h"

#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

#include "camera/CameraConnector.h"

namespace {

struct Endings {
    std::mutex mutex;
    std::condition_variable finished;
    // Engine -> the order in which its ending was filed.
    std::map<const CameraConnector*, std::uint64_t> pending;
    std::uint64_t filed = 0;
};

// Never freed: engines may still end while the process's statics are destroyed.
Endings& State() {
    static Endings* state = new Endings;
    return *state;
}

}  // namespace

void CameraEndings::Hold(CameraConnector& camera) { ++camera.applicationHolders; }

void CameraEndings::LetGo(CameraConnector& camera) {
    // fetch_sub returns the count before the decrement, so only the holder that takes it from 1 to
    // 0 files an ending: with two holders, the first LetGo sees 2 and returns; a connector no
    // longer connected is never filed.
    if (camera.applicationHolders.fetch_sub(1) != 1 || !camera.connected) {
        return;
    }
    Endings& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.pending[&camera] = ++state.filed;
}

void CameraEndings::Finish(const CameraConnector* camera) {
    Endings& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.pending.erase(camera) != 0) {
        state.finished.notify_all();
    }
}

void CameraEndings::AwaitEarlier() {
    const CameraConnector* const own = CameraConnector::ImageCallbackOwner();
    Endings& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    // Endings filed after this snapshot get a larger number and are not waited for by this call.
    const std::uint64_t before = state.filed;
    auto waitedFor = [&](const std::pair<const CameraConnector* const, std::uint64_t>& ending) {
        return ending.first != own && ending.second <= before;
    };
    auto done = [&] {
        for (const auto& ending : state.pending) {
            if (waitedFor(ending)) {
                return false;
            }
        }
        return true;
    };
    if (state.finished.wait_for(lock, kWaitLimit, done)) {
        return;
    }
    // Once the limit has passed, the outstanding endings this call waited for are dropped from the
    // table, so later calls do not wait for them again.
    for (auto it = state.pending.begin(); it != state.pending.end();) {
        it = waitedFor(*it) ? state.pending.erase(it) : std::next(it);
    }
}
