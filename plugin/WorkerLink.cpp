#include "plugin/WorkerLink.h"

#include <chrono>
#include <stdexcept>

#include "plugin/WriteState.h"

namespace solvane::plugins::kestrovan {

const char* cameraGoneText() noexcept { return "the Camera of this data point no longer exists"; }

bool WorkerWakeUp::notify() noexcept {
    if (closed_.load()) return false;
    condition_.notify_one();
    return true;
}

void WorkerLink::notifyOrRefuse(WriteState& writeState) const {
    if (wakeUp_->notify()) return;
    writeState.update(std::chrono::system_clock::now(), ErrorText{cameraGoneText()});
    throw std::runtime_error(cameraGoneText());
}

}  // namespace solvane::plugins::kestrovan
