#include "plugin/CameraWorker.h"

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "plugin/Camera.h"
#include "plugin/ErrorCategory.h"
#include "plugin/Frame.h"
#include "plugin/Setting.h"
#include "plugin/Trigger.h"
#include "plugin/WorkerError.h"
#include "vireon/FeatureAccess.h"
#include "vireon/FeatureList.h"
#include "vireon/FeatureListIterator.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

namespace solvane::plugins::kestrovan {
namespace {

TimePoint now() { return std::chrono::system_clock::now(); }

template <class DataPoint>
std::shared_ptr<DataPoint> lockOrThrow(const std::weak_ptr<DataPoint>& dataPoint, const char* error) {
    auto locked = dataPoint.lock();
    if (!locked) throw std::logic_error(error);
    return locked;
}

constexpr const char* kSettingGone = "internal error: worker thread failed to access Setting data points";
constexpr const char* kTriggerGone = "internal error: worker thread failed to access Trigger data points";

// How long a device that no longer answers may take until the library reports its removal.
constexpr std::chrono::seconds kRemovalNotice{2};

}  // namespace

CameraWorker::CameraWorker(Camera& camera) : camera_(camera) {}

CameraWorker::~CameraWorker() {
    stop();
    wakeUp_->close();
}

void CameraWorker::start(std::string identifier) {
    identifier_ = std::move(identifier);
    wakeUp_->start();
    thread_ = std::jthread([this](std::stop_token stopToken) { run(stopToken); });
}

void CameraWorker::stop() noexcept {
    thread_.request_stop();
    // From here on writes are refused: nothing would apply them.
    wakeUp_->stop();
    if (thread_.joinable()) thread_.join();
}

void CameraWorker::notify() noexcept { wakeUp_->notify(); }

void CameraWorker::requestConnect() noexcept {
    State expected = State::kIdle;
    if (state_.compare_exchange_strong(expected, State::kConnectRequested)) wakeUp_->notify();
}

void CameraWorker::requestDisconnect() noexcept {
    // Also kept while a connect runs: the connect sequence carries it out as soon as the camera is connected.
    State current = state_.load();
    while (current == State::kConnectRequested || current == State::kConnected) {
        if (state_.compare_exchange_weak(current, State::kDisconnectRequested)) {
            wakeUp_->notify();
            return;
        }
    }
}

void CameraWorker::requestOnlineCheck() noexcept {
    if (state_.load() == State::kConnected) wakeUp_->notify();
}

void CameraWorker::setExposureAutoOff() noexcept { exposureAutoOff_.store(true); }

void CameraWorker::run(std::stop_token stopToken) {
    WorkerWakeUp::Tracker tracker;
    while (!stopToken.stop_requested()) {
        wakeUp_->wait(tracker);
        if (stopToken.stop_requested()) break;
        // Nothing leaves this thread: any failure ends in a disconnect that publishes its text.
        try {
            act();
        } catch (...) {
            disconnect(describeCurrentException());
        }
    }
    disconnect(notConnectedText());
}

void CameraWorker::act() {
    switch (state_.load()) {
    case State::kConnectRequested: connectSequence(); break;
    case State::kConnected:
        checkOnline();
        service();
        break;
    case State::kDisconnectRequested: disconnect(notConnectedText()); break;
    case State::kIdle: break;
    }
}

void CameraWorker::checkOnline() {
    // The library keeps a removed camera connected but offline and brings it back only when its own
    // return succeeds. Its availability check raises its offline error, so the camera is disconnected
    // with the library's text and the reconnect task starts over.
    if (!cam_.IsOnline()) cam_.GetFeatureList();
    // A camera that was away and is back already may have lost its settings (power loss): it is
    // disconnected the same way, so that the connect sequence sets it up again.
    if (cam_.GetOfflineCount() != offlineCountAtConnect_)
        throwDeviceOffline();
}

void CameraWorker::connectSequence() {
    if (!connect()) return;
    // Everything that can refuse the camera comes before its Frame and images start: a refused
    // camera publishes no image, and its Frame keeps the refusal between the retries.
    setUpTriggers();
    checkSettingAccess();
    readSettings();
    cam_.SetImageBufferCount(2);
    cam_.SetImageBufferCycleCount(2);
    if (!startImages()) return;
    camera_.updateState(now(), ConnectionOutcome::success());
    // Values written while disconnected are applied at the next wake-up: make it come now.
    wakeUp_->notify();
}

bool CameraWorker::connect() {
    cam_.Connect(Vireon::ZylString(identifier_.c_str()));
    if (!cam_.IsConnected()) {
        state_.exchange(State::kIdle);
        return false;
    }
    if (state_.load() != State::kConnectRequested) {
        // The last user left while the camera connected: no set-up for it.
        disconnect(notConnectedText());
        return false;
    }
    // Taken before the set-up: a removal after this point is seen at the next wake-up.
    offlineCountAtConnect_ = cam_.GetOfflineCount();
    return true;
}

bool CameraWorker::startImages() {
    auto frame = camera_.frame().lock();
    if (!frame) throw std::runtime_error("internal error: Frame data point does not exist");
    callbackFrame_ = std::move(frame);
    // Until the callback is registered the worker is the Frame's only writer.
    callbackFrame_->publishConnected(now());
    cam_.EnableImageCallback(*callbackFrame_);
    State expected = State::kConnectRequested;
    if (!state_.compare_exchange_strong(expected, State::kConnected)) {
        // The last user left while the camera connected.
        disconnect(notConnectedText());
        return false;
    }
    return true;
}

void CameraWorker::setUpTriggers() {
    // Checked before anything is written, so that a refused camera is left as it was.
    for (const auto& weakTrigger : camera_.triggers()) lockOrThrow(weakTrigger, kTriggerGone)->requireFeatures(cam_);
    Vireon::FeatureAccess& features = cam_.f();
    // Cameras differ in these features: only what the configuration asks for may fail the connect.
    if (exposureAutoOff_.load() && features.ExposureAuto.IsAvailable())
        features.ExposureAuto.Set(Vireon::ExposureAuto::Off);
    if (camera_.triggers().empty()) return;
    // Every selector's mode goes off once; then each Trigger switches on its own selector's mode.
    const Vireon::FeatureList& selectors = features.TriggerSelector.GetEnumValueList();
    for (auto entry = selectors.begin(); entry != selectors.end(); ++entry) {
        if (!(*entry).IsAvailable()) continue;
        features.TriggerSelector.SetString((*entry).GetName());
        features.TriggerMode.Set(Vireon::TriggerMode::Off);
    }
    for (const auto& weakTrigger : camera_.triggers()) {
        const auto trigger = lockOrThrow(weakTrigger, kTriggerGone);
        features.TriggerSelector.Set(trigger->selector());
        features.TriggerSource.Set(trigger->source());
        features.TriggerMode.Set(Vireon::TriggerMode::On);
        // The delay starts at 0: without one a delay that the camera holds is reset, where the
        // camera has a delay that can be written.
        if (const std::optional<double> delay = trigger->delayMicroseconds())
            features.TriggerDelay.Set(*delay);
        else if (features.TriggerDelay.IsAvailable() && features.TriggerDelay.IsWritable())
            features.TriggerDelay.Set(0.0);
    }
    // Afterwards, so that a signal Trigger's set-up does not move the selector that a "Software"
    // Trigger's firing needs: with one Trigger of each kind no firing writes a selector.
    for (const auto& weakTrigger : camera_.triggers())
        lockOrThrow(weakTrigger, kTriggerGone)->prepareFiring(cam_);
}

void CameraWorker::checkSettingAccess() {
    for (const auto& weakSetting : camera_.settings()) lockOrThrow(weakSetting, kSettingGone)->checkAccess(cam_.f());
}

void CameraWorker::readSettings() {
    for (const auto& weakSetting : camera_.settings()) lockOrThrow(weakSetting, kSettingGone)->read(now(), cam_.f());
}

void CameraWorker::service() {
    const DeviceGoneCheck deviceGone = [this] { return deviceWentAway(); };
    applySettingWrites(deviceGone);
    fireTriggers(deviceGone);
}

void CameraWorker::applySettingWrites(const DeviceGoneCheck& deviceGone) {
    for (const auto& weakSetting : camera_.settings()) {
        const auto setting = lockOrThrow(weakSetting, kSettingGone);
        if (setting->applyPendingWrite(now(), cam_.f(), deviceGone)) setting->read(now(), cam_.f());
    }
}

void CameraWorker::fireTriggers(const DeviceGoneCheck& deviceGone) {
    for (const auto& weakTrigger : camera_.triggers()) lockOrThrow(weakTrigger, kTriggerGone)->execute(cam_, deviceGone);
}

bool CameraWorker::removalSeen() const {
    return !cam_.IsOnline() || cam_.GetOfflineCount() != offlineCountAtConnect_;
}

bool CameraWorker::deviceWentAway() const {
    if (removalSeen()) return true;
    // A device that still answers is there: the failure was the call's own.
    if (cam_.f().DeviceVendorName.IsReadable()) return false;
    // Calls fail as soon as the device is gone; the library learns of the removal a moment later
    // from its plug-and-play thread.
    const auto deadline = std::chrono::steady_clock::now() + kRemovalNotice;
    while (std::chrono::steady_clock::now() < deadline && !thread_.get_stop_token().stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (removalSeen()) return true;
    }
    return false;
}

void CameraWorker::disconnect(std::string_view text) noexcept {
    try {
        if (cam_.IsConnected()) cam_.Disconnect();
    } catch (...) {
        // The camera object is replaced below either way.
    }
    bool callbackStopped = true;
    try {
        cam_.DisableImageCallback();
    } catch (...) {
        callbackStopped = false;
    }
    // The Frame may be released only once no callback thread can reach it any more.
    if (callbackStopped) callbackFrame_.reset();
    try {
        cam_ = Vireon::Cam();
    } catch (...) {
        // The disconnected camera object stays in place; the worker goes idle all the same.
    }
    state_.exchange(State::kIdle);
    publishError(text);
}

void CameraWorker::publishError(std::string_view text) noexcept {
    // Data points that the platform has already released are skipped; the others and the
    // Camera's state still get the text.
    const TimePoint time = now();
    for (const auto& weakSetting : camera_.settings()) {
        if (const auto setting = weakSetting.lock()) {
            try {
                setting->publishError(time, text);
            } catch (...) {
                // One data point that cannot take the text keeps it from none of the others.
            }
        }
    }
    if (const auto frame = camera_.frame().lock()) {
        try {
            frame->publishError(time, text);
        } catch (...) {
            // Likewise: the Camera's state below still gets the text.
        }
    }
    try {
        camera_.updateState(now(), ConnectionOutcome::failure(text));
    } catch (...) {
        // Nothing leaves this path (noexcept): a state that cannot take the text keeps its last one.
    }
}

}  // namespace solvane::plugins::kestrovan
