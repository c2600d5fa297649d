#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include <solvane/utils/lockFree/ConditionVariable.h>

namespace solvane::plugins::kestrovan {

class WriteState;

// The condition variable on which a worker sleeps. The worker shares it with the links of its
// Camera's data points, which may outlive the worker. Once the worker has stopped its thread (the
// Camera's cleanup) and once it is destroyed, a notification reaches nobody and says which.
class WorkerWakeUp {
public:
    using Tracker = solvane::utils::lockFree::ConditionVariable::Tracker;

    enum class Worker : std::uint8_t { kAvailable, kStopped, kGone };

    // Any thread: wakes an available worker; returns what the notification found.
    Worker notify() noexcept;
    // Any thread: whether the worker is available, stopped or gone.
    Worker worker() const noexcept { return worker_.load(); }
    // The worker thread.
    void wait(Tracker& tracker) noexcept { condition_.wait(tracker); }
    // The worker, when it starts its thread (again, after a cleanup).
    void start() noexcept;
    // The worker, after it asked its thread to stop: the last wake-up of the thread.
    void stop() noexcept;
    // The worker, after its thread has ended, when it is destroyed.
    void close() noexcept { worker_.store(Worker::kGone); }

private:
    solvane::utils::lockFree::ConditionVariable condition_;
    std::atomic<Worker> worker_{Worker::kAvailable};
};

// How a data point wakes its Camera's worker from a platform thread. The platform owns the
// Camera and its data points and may destroy them in any order, so the link holds only the
// worker's wake-up, never the worker or the Camera: a write that comes after the worker is gone
// is refused instead of reaching freed memory.
class WorkerLink {
public:
    explicit WorkerLink(std::shared_ptr<WorkerWakeUp> wakeUp) noexcept : wakeUp_(std::move(wakeUp)) {}

    // Platform threads, before a data point stores a written value: once the worker has stopped or
    // is gone the value could never be applied, so it is not stored at all: the write state records
    // the failure and the write is refused with std::runtime_error of the same text.
    void refuseUnlessAvailable(WriteState& writeState) const;
    // Platform threads, after a data point has stored a written value: wakes the worker. A value
    // stored while the worker stops waits for its next start.
    void notify() const noexcept { wakeUp_->notify(); }

private:
    std::shared_ptr<WorkerWakeUp> wakeUp_;
};

// The texts of a write refused because the data point's Camera no longer exists, or has been
// cleaned up (its worker stopped), or because the data point itself no longer exists.
const char* cameraGoneText() noexcept;
const char* cameraCleanedUpText() noexcept;
const char* dataPointGoneText() noexcept;

}  // namespace solvane::plugins::kestrovan
