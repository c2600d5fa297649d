#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <solvane/skill/DataPoint.h>
#include <solvane/skill/EnableSharedFromThis.h>
#include <solvane/utils/json/Decoder.h>

#include "vireon/FeatureAccess.h"

#include "plugin/AbstractSettingHandler.h"
#include "plugin/Camera.h"

namespace solvane::plugins::kestrovan {

// A data point mapping one platform value onto one camera feature ("PixelFormat" or
// "ExposureTime"). Everything that depends on the feature lives in its handler, made at load.
class Setting final : public solvane::skill::DataPoint, public solvane::skill::EnableSharedFromThis<Setting> {
public:
    // Holds the Camera weakly and the worker only by its link: the platform may destroy the
    // Camera first, and a value written afterwards is refused.
    Setting(Camera& camera, Camera::Worker& worker);
    ~Setting() override;

    bool forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) override;
    bool forEachEvent(const solvane::model::ForEachEventFunction& visitor) override;
    std::optional<solvane::data::ReadHandle> makeReadHandle(const solvane::model::Attribute& attribute) override;
    std::optional<solvane::data::WriteHandle> makeWriteHandle(const solvane::model::Attribute& attribute) override;
    void load(const solvane::utils::json::decoder::Object& object, solvane::config::Context& context) override;
    void realize() override;
    solvane::data::DataType dataType() const override;
    solvane::data::Directions directions() const override;

    // Worker thread.
    void checkAccess(Vireon::FeatureAccess& features);
    void read(TimePoint time, Vireon::FeatureAccess& features);
    bool applyPendingWrite(TimePoint time, Vireon::FeatureAccess& features, const DeviceGoneCheck& deviceGone);
    void publishError(TimePoint time, std::string_view text);

    // The handler made at load; null before.
    AbstractSettingHandler* handler() const noexcept { return handler_.get(); }

private:
    std::unique_ptr<AbstractSettingHandler> makeHandler(const solvane::utils::json::decoder::Value& feature);
    AbstractSettingHandler& loadedHandler(std::string_view internalError) const;

    std::weak_ptr<Camera> camera_;
    WorkerLink worker_;
    std::unique_ptr<AbstractSettingHandler> handler_;
};

}  // namespace solvane::plugins::kestrovan
