#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include <solvane/utils/lockFree/ConditionVariable.h>

namespace solvane::plugins::kestrovan {

class WriteState;

// The condition variable on which a worker sleeps. The worker shares it with the links of its
// Camera's data points, which may outlive the worker; the worker closes it when it is destroyed,
// and from then on a notification reaches nobody and says so.
class WorkerWakeUp {
public:
    using Tracker = solvane::utils::lockFree::ConditionVariable::Tracker;

    // Any thread: false once closed.
    bool notify() noexcept;
    // The worker thread.
    void wait(Tracker& tracker) noexcept { condition_.wait(tracker); }
    // The worker, after its thread has ended.
    void close() noexcept { closed_.store(true); }

private:
    solvane::utils::lockFree::ConditionVariable condition_;
    std::atomic<bool> closed_{false};
};

// How a data point wakes its Camera's worker from a platform thread. The platform owns the
// Camera and its data points and may destroy them in any order, so the link holds only the
// worker's wake-up, never the worker or the Camera: a write that comes after the worker is gone
// is refused instead of reaching freed memory.
class WorkerLink {
public:
    explicit WorkerLink(std::shared_ptr<WorkerWakeUp> wakeUp) noexcept : wakeUp_(std::move(wakeUp)) {}

    // Platform threads, after a data point has stored a written value: wakes the worker. Without
    // a worker the value can never be applied: the write state records the failure and the write
    // is refused with std::runtime_error of the same text.
    void notifyOrRefuse(WriteState& writeState) const;

private:
    std::shared_ptr<WorkerWakeUp> wakeUp_;
};

// The text of a write refused because the data point's Camera no longer exists.
const char* cameraGoneText() noexcept;

}  // namespace solvane::plugins::kestrovan
