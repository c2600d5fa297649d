#pragma once

#include <solvane/process/Task.h>

namespace solvane::plugins::kestrovan {

class Camera;

// The Camera's task under the platform's reconnect role: it asks the worker to connect at the
// pre-operational stage and at every operational run while the camera is not connected, wakes a
// connected worker at every operational run to see whether the camera is offline or was offline
// since its connect, and asks it to disconnect when the last user prepares the post-operational
// stage. It never calls vireon_core itself.
class CameraReconnectTask final : public solvane::process::Task {
public:
    explicit CameraReconnectTask(Camera& camera) noexcept : camera_(camera) {}

    solvane::process::Stages stages() const override;
    Status preparePreOperational(solvane::process::ExecutionContext& context) override;
    Status preOperational(solvane::process::ExecutionContext& context) override;
    void operational(solvane::process::ExecutionContext& context) override;
    Status preparePostOperational(solvane::process::ExecutionContext& context) override;

private:
    Camera& camera_;
};

}  // namespace solvane::plugins::kestrovan
