#pragma once

#include <atomic>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <optional>
#include <string>

#include <solvane/data/ReadHandle.h>
#include <solvane/memory/MemoryBlock.h>
#include <solvane/model/Attribute.h>
#include <solvane/model/Visitors.h>
#include <solvane/process/Event.h>
#include <solvane/skill/Element.h>
#include <solvane/skill/EnableSharedFromThis.h>
#include <solvane/utils/json/Decoder.h>
#include <solvane/utils/tools/DisableCopy.h>

#include "plugin/CameraWorker.h"
#include "plugin/ConnectionOutcome.h"
#include "plugin/ErrorCategory.h"
#include "plugin/PublishedState.h"
#include "plugin/ReconnectTask.h"

namespace solvane::plugins::kestrovan {

class Frame;
class Setting;
class Trigger;

// One camera of the platform's model: reads its identifier, owns the worker that connects it
// and the reconnect task that keeps it connected, creates its Frame and holds its Settings and
// Triggers (weakly; the platform owns them), and publishes whether the device is connected.
class Camera final : public solvane::skill::Element,
                     public solvane::skill::EnableSharedFromThis<Camera>,
                     private solvane::utils::tools::DisableCopy {
public:
    using Worker = CameraWorker;
    using ReconnectTask = CameraReconnectTask;

    struct State {
        bool deviceState = false;
        TimePoint connectionTime = TimePoint::min();
        std::string error = notConnectedText();
    };

    // The Cameras that one skill has made, newest first; only the thread that loads the model
    // touches it.
    using Siblings = std::forward_list<std::weak_ptr<Camera>>;

    // The load refuses an identifier that a loaded Camera among the siblings has already.
    explicit Camera(std::shared_ptr<const Siblings> siblings);
    ~Camera() override;

    std::shared_ptr<solvane::skill::Element> createChildElement(const Class& elementClass,
                                                                solvane::skill::ElementFactory& factory) override;
    bool forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) override;
    bool forEachEvent(const solvane::model::ForEachEventFunction& visitor) override;
    bool forEachTask(const solvane::model::ForEachTaskFunction& visitor) override;
    std::optional<solvane::data::ReadHandle> makeReadHandle(const solvane::model::Attribute& attribute) override;
    Category category() const override;
    void load(const solvane::utils::json::decoder::Object& object, solvane::config::Context& context) override;
    void realize() override;
    void cleanup() override;

    // What every data point of the Camera offers after its own attributes: "cameraID".
    static bool forEachChildAttribute(const solvane::model::ForEachAttributeFunction& visitor);
    std::optional<solvane::data::ReadHandle> makeChildReadHandle(const solvane::model::Attribute& attribute);
    // The same for a data point that holds its Camera weakly (the platform may destroy the Camera
    // first): "cameraID" of a Camera that is gone carries std::errc::no_such_device.
    static std::optional<solvane::data::ReadHandle> makeChildReadHandle(const std::weak_ptr<Camera>& camera,
                                                                        const solvane::model::Attribute& attribute);

    // Worker thread: commits a connection outcome unless it equals the published one.
    void updateState(TimePoint time, const ConnectionOutcome& outcome);

    // Filled during load, only read afterwards; newest first.
    const std::forward_list<std::weak_ptr<Setting>>& settings() const noexcept { return settings_; }
    const std::forward_list<std::weak_ptr<Trigger>>& triggers() const noexcept { return triggers_; }
    const std::weak_ptr<Frame>& frame() const noexcept { return frame_; }

    Worker& worker() noexcept { return worker_; }

private:
    friend class CameraReconnectTask;

    solvane::data::ReadHandle makeCameraIdHandle();
    // Load: a loaded sibling that has the identifier.
    std::shared_ptr<const Camera> siblingWithIdentifier() const;

    solvane::process::Event connected_;
    solvane::process::Event disconnected_;
    ReconnectTask reconnectTask_;
    std::atomic<std::uint64_t> taskUsers_{0};
    ConnectionOutcome publishedOutcome_;
    solvane::memory::MemoryBlock stateBlock_;
    std::string identifier_;
    // Where the identifier stands in the model, once the load has taken it; unknown before.
    solvane::utils::json::decoder::Location identifierLocation_;
    std::shared_ptr<const Siblings> siblings_;
    Worker worker_;
    std::forward_list<std::weak_ptr<Setting>> settings_;
    std::forward_list<std::weak_ptr<Trigger>> triggers_;
    std::weak_ptr<Frame> frame_;
};

}  // namespace solvane::plugins::kestrovan
