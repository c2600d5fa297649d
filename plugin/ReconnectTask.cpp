/*
 * Counts the tasks that use one camera in the camera's shared taskUsers_ counter and turns that
 * count into worker requests. The first task to prepare the pre-operational stage asks for a
 * connect, and while any user is counted each later stage asks again. The user that brings the
 * count back to zero asks for a disconnect.
 */
#include "plugin/ReconnectTask.h"

#include "plugin/Camera.h"

namespace solvane::plugins::kestrovan {

using solvane::process::ExecutionContext;

solvane::process::Stages CameraReconnectTask::stages() const { return solvane::process::Stages::fromBits(14); }

solvane::process::Task::Status CameraReconnectTask::preparePreOperational(ExecutionContext&) {
    // fetch_add returns the count before the increment, so only the task that moves it from 0 to 1
    // asks for the connect here.
    if (camera_.taskUsers_.fetch_add(1) == 0) camera_.worker_.requestConnect();
    return Status::kDone;
}

solvane::process::Task::Status CameraReconnectTask::preOperational(ExecutionContext&) {
    if (camera_.taskUsers_.load() != 0) camera_.worker_.requestConnect();
    return Status::kDone;
}

void CameraReconnectTask::operational(ExecutionContext&) {
    if (camera_.taskUsers_.load() == 0) return;
    camera_.worker_.requestConnect();
    camera_.worker_.requestOnlineCheck();
}

solvane::process::Task::Status CameraReconnectTask::preparePostOperational(ExecutionContext&) {
    // Only a user that was counted leaves: a count at 0 stays there instead of wrapping around.
    std::uint64_t users = camera_.taskUsers_.load();
    // A failed compare_exchange_weak reloads users, so the loop retries against the current count
    // until it takes off one.
    while (users != 0 && !camera_.taskUsers_.compare_exchange_weak(users, users - 1)) {
    }
    // users still holds the count before this task's decrement: 1 means it was the last user, and
    // 0 means none was counted.
    if (users == 1) camera_.worker_.requestDisconnect();
    return Status::kInBackground;
}

}  // namespace solvane::plugins::kestrovan
