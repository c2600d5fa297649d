#pragma once

#include <optional>
#include <type_traits>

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
    static_assert(std::is_same_v<FeatureType Vireon::FeatureAccess::*, decltype(Member)>);

public:
    using Value = typename Converter::Value;

    explicit SettingHandler(WorkerLink worker);

    solvane::data::DataType dataType() const override;
    bool forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) override;
    bool forEachEvent(const solvane::model::ForEachEventFunction& visitor, const Owner& owner) override;
    std::optional<solvane::data::ReadHandle> makeReadHandle(const solvane::model::Attribute& attribute) override;
    std::optional<solvane::data::WriteHandle> makeWriteHandle(const solvane::model::Attribute& attribute,
                                                              const Owner& owner) override;
    void realize() override;
    void read(TimePoint time, Vireon::FeatureAccess& features) override;
    bool applyPendingWrite(TimePoint time, Vireon::FeatureAccess& features,
                           const DeviceGoneCheck& deviceGone) override;
    void publishError(TimePoint time, std::string_view text) override;
    void checkAccess(Vireon::FeatureAccess& features) override;

    // Platform threads: stores the value and wakes the worker. Refused (the write error published
    // and raised) when the Camera's worker has stopped or no longer exists.
    void handleWrite(const Value& value);

    // The committed records, for tests and diagnostics.
    const ReadState<Value>& readState() const noexcept { return readState_; }
    const WriteState& writeState() const noexcept { return writeState_; }

private:
    ReadState<Value> readState_;
    WriteState writeState_;
    PendingValue<Value> pending_;
    WorkerLink worker_;
};

using PixelFormatSettingHandler =
    SettingHandler<&Vireon::FeatureAccess::PixelFormat, Vireon::CPixelFormat, PixelFormatConverter>;
using ExposureTimeSettingHandler =
    SettingHandler<&Vireon::FeatureAccess::ExposureTime, Vireon::DoubleFeature, ExposureTimeConverter>;

extern template class SettingHandler<&Vireon::FeatureAccess::PixelFormat, Vireon::CPixelFormat,
                                     PixelFormatConverter>;
extern template class SettingHandler<&Vireon::FeatureAccess::ExposureTime, Vireon::DoubleFeature,
                                     ExposureTimeConverter>;

}  // namespace solvane::plugins::kestrovan
