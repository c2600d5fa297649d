#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <solvane/data/DataType.h>
#include <solvane/data/ReadHandle.h>
#include <solvane/data/WriteHandle.h>
#include <solvane/model/Attribute.h>
#include <solvane/model/Visitors.h>
#include <solvane/skill/DataPoint.h>

#include "plugin/PublishedState.h"
#include "plugin/WorkerError.h"

namespace Vireon {
class FeatureAccess;
}

namespace solvane::plugins::kestrovan {

// What a Setting delegates to the handler of its feature.
class AbstractSettingHandler {
public:
    using Owner = std::shared_ptr<solvane::skill::DataPoint>;

    AbstractSettingHandler() = default;
    AbstractSettingHandler(const AbstractSettingHandler&) = delete;
    AbstractSettingHandler& operator=(const AbstractSettingHandler&) = delete;

    virtual ~AbstractSettingHandler() = default;
    virtual solvane::data::DataType dataType() const = 0;
    virtual bool forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) = 0;
    virtual bool forEachEvent(const solvane::model::ForEachEventFunction& visitor, const Owner& owner) = 0;
    virtual std::optional<solvane::data::ReadHandle> makeReadHandle(const solvane::model::Attribute& attribute) = 0;
    virtual std::optional<solvane::data::WriteHandle> makeWriteHandle(const solvane::model::Attribute& attribute,
                                                                      const Owner& owner) = 0;
    virtual void realize() = 0;
    // Worker thread. Camera failures become the read or write error; a NotConnectedException is
    // published and then raised on. A write that failed because the device went away stays
    // pending for the next connect, and the device's removal is raised (throwDeviceOffline).
    virtual void read(TimePoint time, Vireon::FeatureAccess& features) = 0;
    virtual bool applyPendingWrite(TimePoint time, Vireon::FeatureAccess& features,
                                   const DeviceGoneCheck& deviceGone) = 0;
    virtual void publishError(TimePoint time, std::string_view text) = 0;
    // Raises when the feature is not both readable and writable.
    virtual void checkAccess(Vireon::FeatureAccess& features) = 0;
};

}  // namespace solvane::plugins::kestrovan
