#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include <solvane/utils/lockFree/ConditionVariable.h>

#include "plugin/WorkerError.h"
#include "plugin/WorkerLink.h"
#include "vireon/Cam.h"

namespace solvane::plugins::kestrovan {

class Camera;
class Frame;

// The thread that makes every call of one Camera into vireon_core except image delivery: it
// connects and prepares the camera, applies values written to Settings and Triggers while
// connected, and disconnects on request or on any error, publishing the outcome.
// Other threads only change the state by compare-and-exchange and wake it.
class CameraWorker {
public:
    enum class State : std::uint32_t {
        kIdle = 0,
        kConnectRequested = 1,
        kConnected = 2,
        kDisconnectRequested = 3,
    };

    explicit CameraWorker(Camera& camera);
    CameraWorker(const CameraWorker&) = delete;
    CameraWorker& operator=(const CameraWorker&) = delete;
    // Stops and joins the thread when it still runs, then closes the wake-up to the data points.
    ~CameraWorker();

    // Raises std::system_error when the thread cannot be started.
    void start(std::string identifier);
    // Stop request, wake-up, join; the thread disconnects on its way out. Writes to the data
    // points are refused from then on.
    void stop() noexcept;
    // Wakes the thread; called after a data point stored a written value.
    void notify() noexcept;
    // kIdle -> kConnectRequested, else nothing.
    void requestConnect() noexcept;
    // kConnectRequested or kConnected -> kDisconnectRequested, else nothing: a connect in progress
    // ends in a disconnect.
    void requestDisconnect() noexcept;
    // Wakes the thread while connected, so that it sees a camera that the library reports offline
    // or that went offline and came back since it was connected.
    void requestOnlineCheck() noexcept;
    // Set at load by an "ExposureTime" Setting: automatic exposure goes off at every connect.
    void setExposureAutoOff() noexcept;

    State state() const noexcept { return state_.load(); }

    // How the Camera's data points wake this worker without keeping it alive.
    WorkerLink link() const noexcept { return WorkerLink(wakeUp_); }

private:
    void run(std::stop_token stopToken);
    void act();
    void checkOnline();
    void connectSequence();
    // Connects the camera; false when the library found none (nothing is published then).
    bool connect();
    // Registers the Frame as the image callback and moves to kConnected; false when a disconnect
    // was asked for meanwhile, which it then carries out.
    bool startImages();
    void setUpTriggers();
    void checkSettingAccess();
    void readSettings();
    void service();
    void applySettingWrites(const DeviceGoneCheck& deviceGone);
    void fireTriggers(const DeviceGoneCheck& deviceGone);
    // After a failed servicing call: whether the device went away (see DeviceGoneCheck).
    bool deviceWentAway() const;
    bool removalSeen() const;
    void disconnect(std::string_view text) noexcept;
    void publishError(std::string_view text) noexcept;

    Camera& camera_;
    std::string identifier_;
    // Shared with the data points' links, which may outlive the worker.
    std::shared_ptr<WorkerWakeUp> wakeUp_ = std::make_shared<WorkerWakeUp>();
    Vireon::Cam cam_;
    std::atomic<State> state_{State::kIdle};
    std::atomic<bool> exposureAutoOff_{false};
    // The library's offline count of the camera when it was connected; worker thread only.
    std::uint64_t offlineCountAtConnect_ = 0;
    // Held from enabling the image callback until disabling it has returned, so that the
    // callback thread never calls a Frame that the platform has already released.
    std::shared_ptr<Frame> callbackFrame_;
    std::jthread thread_;
};

}  // namespace solvane::plugins::kestrovan
