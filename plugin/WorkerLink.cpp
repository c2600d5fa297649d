/*
 * Holds the refusal texts and the wake-up state shared by a worker and its data points' links. The
 * state moves between available and stopped only by compare-exchange, so neither start nor stop
 * can undo gone. A link refuses a write in any state but available, recording the refusal in the
 * write state before it throws.
 */
#include "plugin/WorkerLink.h"

#include <chrono>
#include <stdexcept>

#include "plugin/WriteState.h"

namespace solvane::plugins::kestrovan {

const char* cameraGoneText() noexcept { return "the Camera of this data point no longer exists"; }

const char* cameraCleanedUpText() noexcept { return "the Camera of this data point has been cleaned up"; }

const char* dataPointGoneText() noexcept { return "the data point of this write handle no longer exists"; }

// The state is read once. The worker is notified only when it is available, and the caller learns
// which state was found.
WorkerWakeUp::Worker WorkerWakeUp::notify() noexcept {
    const Worker worker = worker_.load();
    if (worker == Worker::kAvailable) condition_.notify_one();
    return worker;
}

void WorkerWakeUp::start() noexcept {
    Worker expected = Worker::kStopped;
    // Only a stopped worker becomes available again; a gone one stays gone.
    worker_.compare_exchange_strong(expected, Worker::kAvailable);
}

void WorkerWakeUp::stop() noexcept {
    Worker expected = Worker::kAvailable;
    worker_.compare_exchange_strong(expected, Worker::kStopped);
    // The notify happens even when the exchange failed, so a waiting thread still wakes and sees
    // the state.
    condition_.notify_one();
}

void WorkerLink::refuseUnlessAvailable(WriteState& writeState) const {
    const WorkerWakeUp::Worker worker = wakeUp_->worker();
    if (worker == WorkerWakeUp::Worker::kAvailable) return;
    // Stopped gives the cleaned-up text; gone gives the camera-gone text.
    const char* refusal = worker == WorkerWakeUp::Worker::kStopped ? cameraCleanedUpText() : cameraGoneText();
    writeState.update(std::chrono::system_clock::now(), ErrorText{refusal});
    throw std::runtime_error(refusal);
}

}  // namespace solvane::plugins::kestrovan
