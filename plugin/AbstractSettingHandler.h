#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include <solvane/data/DataType.h>
#include <solvane/data/ReadHandle.h>
#include <solvane/data/WriteHandle.h>
#include <solvane/model/Attribute.h>
#include <solvane/skill/DataPoint.h>

namespace Vireon {
class FeatureAccess;
}

namespace solvane::plugins::kestrovan {

// What a Setting delegates to the handler of its feature.
class AbstractSettingHandler {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Owner = std::shared_ptr<solvane::skill::DataPoint>;

    virtual ~AbstractSettingHandler() = default;
    virtual solvane::data::DataType dataType() const = 0;
    virtual bool forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) const = 0;
    virtual bool forEachEvent(const solvane::model::ForEachEventFunction& visitor, const Owner& owner) = 0;
    virtual solvane::data::ReadHandle makeReadHandle(const solvane::model::Attribute& attribute) = 0;
    virtual solvane::data::WriteHandle makeWriteHandle(const solvane::model::Attribute& attribute,
                                                       const Owner& owner) = 0;
    virtual void realize() = 0;
    virtual void read(TimePoint time, Vireon::FeatureAccess& features) = 0;
    virtual bool applyPendingWrite(TimePoint time, Vireon::FeatureAccess& features) = 0;
    virtual void publishError(TimePoint time, std::string_view text) = 0;
    virtual void checkAccess(Vireon::FeatureAccess& features) = 0;
};

}  // namespace solvane::plugins::kestrovan
