#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <solvane/process/Event.h>
#include <solvane/skill/DataPoint.h>
#include <solvane/skill/EnableSharedFromThis.h>
#include <solvane/utils/json/Decoder.h>

#include "vireon/Cam.h"
#include "vireon/enums/Enumerations.h"

#include "plugin/Camera.h"
#include "plugin/WorkerError.h"
#include "plugin/WriteState.h"

namespace solvane::plugins::kestrovan {

// A write-only boolean data point: every platform write asks for one firing of the camera's
// software trigger, which the worker performs while the camera is connected.
class Trigger final : public solvane::skill::DataPoint, public solvane::skill::EnableSharedFromThis<Trigger> {
public:
    // Holds the Camera weakly and the worker only by its link: the platform may destroy the
    // Camera first, and a value written afterwards is refused.
    Trigger(Camera& camera, Camera::Worker& worker);
    ~Trigger() override;

    bool forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) override;
    bool forEachEvent(const solvane::model::ForEachEventFunction& visitor) override;
    std::optional<solvane::data::ReadHandle> makeReadHandle(const solvane::model::Attribute& attribute) override;
    std::optional<solvane::data::WriteHandle> makeWriteHandle(const solvane::model::Attribute& attribute) override;
    void load(const solvane::utils::json::decoder::Object& object, solvane::config::Context& context) override;
    void realize() override;
    solvane::data::DataType dataType() const override;
    solvane::data::Directions directions() const override;

    // Platform threads: stores the write and wakes the worker. Whether true or false was written
    // makes no difference; several writes before the worker comes fire once. Refused (the write
    // error published and raised) when the Camera's worker has stopped or no longer exists.
    void handleWrite(bool value);

    // Worker thread, while connected: fires once when a write is pending. A software-signal source
    // is pulsed ("SoftwareSignalPulse" with its "SoftwareSignalSelector" entry), "Software" executes
    // the selector's TriggerSoftware (requireFeatures refuses a camera without them). The selector
    // is written only when it stands at another entry. A failure is published and then raised on
    // unchanged; one because the device went away keeps the write pending for the next connect and
    // raises the device's removal instead.
    void execute(Vireon::Cam& camera, const DeviceGoneCheck& deviceGone);
    // The same with the firing given, so that any failure of it can be shown.
    void execute(const std::function<void()>& fireSoftwareTrigger,
                 const DeviceGoneCheck& deviceGone = [] { return false; });

    // Worker thread, at every connect before anything is set up: raises, naming the feature, when
    // the camera lacks one that the configuration needs ("TriggerDelay" for a delay, and what the
    // source fires with).
    void requireFeatures(Vireon::Cam& camera) const;

    // Worker thread, at every connect after the trigger set-up: leaves the selector that a firing
    // needs ("TriggerSelector" for "Software", "SoftwareSignalSelector" for a signal) at this
    // Trigger's entry, so that the firings of a single Trigger never write it. A signal entry that
    // the camera lacks is left to the firing, which fails on it.
    void prepareFiring(Vireon::Cam& camera) const;

    // The configuration, for the worker's trigger set-up at every connect.
    Vireon::TriggerSelector selector() const noexcept { return selector_; }
    Vireon::TriggerSource source() const noexcept { return source_; }
    // None when the configuration gives no delay: the worker then writes 0 where the camera has a
    // writable "TriggerDelay", and the connect does not need one.
    std::optional<double> delayMicroseconds() const noexcept { return delay_; }

    // The committed write record, for tests and diagnostics.
    const WriteState& writeState() const noexcept { return writeState_; }

private:
    static constexpr std::uint8_t kNothingPending = 255;

    static Vireon::TriggerSelector parseSelector(const solvane::utils::json::decoder::Value& value);
    static Vireon::TriggerSource parseSource(const solvane::utils::json::decoder::Value& value);
    // Load: whether a Trigger of the same Camera loaded before this one has the selector.
    bool selectorTakenBySibling(Vireon::TriggerSelector selector) const;
    void fire(Vireon::Cam& camera) const;
    void publishFailure(std::string_view text);

    std::weak_ptr<Camera> camera_;
    WorkerLink worker_;
    Vireon::TriggerSelector selector_{};
    Vireon::TriggerSource source_{};
    std::optional<double> delay_;
    bool loaded_ = false;
    WriteState writeState_;
    std::atomic<std::uint8_t> pending_{kNothingPending};
    solvane::process::Event triggered_;
    solvane::process::Event triggerFailed_;
};

}  // namespace solvane::plugins::kestrovan
