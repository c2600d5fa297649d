#pragma once

#include <memory>

#include "vireon/FeatureAccess.h"

#include "plugin/AbstractSettingHandler.h"
#include "plugin/Camera.h"
#include "plugin/PendingValue.h"
#include "plugin/ReadState.h"
#include "plugin/SettingConverters.h"
#include "plugin/WriteState.h"

namespace solvane::plugins::kestrovan {

// The handler of one camera feature: published read and write states, the pending value
// written by the platform, and the camera access on the worker thread.
template <auto Member, class FeatureType, class Converter>
class SettingHandler final : public AbstractSettingHandler {
public:
    using Value = typename Converter::Value;

    explicit SettingHandler(Camera::Worker& worker);

    solvane::data::DataType dataType() const override;
    bool forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) const override;
    bool forEachEvent(const solvane::model::ForEachEventFunction& visitor, const Owner& owner) override;
    solvane::data::ReadHandle makeReadHandle(const solvane::model::Attribute& attribute) override;
    solvane::data::WriteHandle makeWriteHandle(const solvane::model::Attribute& attribute,
                                               const Owner& owner) override;
    void realize() override;
    void read(TimePoint time, Vireon::FeatureAccess& features) override;
    bool applyPendingWrite(TimePoint time, Vireon::FeatureAccess& features) override;
    void publishError(TimePoint time, std::string_view text) override;
    void checkAccess(Vireon::FeatureAccess& features) override;

    // Platform threads: stores the value and wakes the worker; never raises.
    void handleWrite(const Value& value) noexcept;

private:
    ReadState<Value> readState_;
    WriteState writeState_;
    PendingValue<Value> pending_;
    Camera::Worker& worker_;
};

using PixelFormatSettingHandler =
    SettingHandler<&Vireon::FeatureAccess::PixelFormat, Vireon::CPixelFormat, PixelFormatConverter>;
using ExposureTimeSettingHandler =
    SettingHandler<&Vireon::FeatureAccess::ExposureTime, Vireon::DoubleFeature, ExposureTimeConverter>;

}  // namespace solvane::plugins::kestrovan
