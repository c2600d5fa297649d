#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "plugin/TriggerTables.h"

namespace kestrovan = solvane::plugins::kestrovan;

namespace {

// A firing compares the camera's selector entry with this name: a name that differs from the one
// the Trigger was configured with would make every firing write the selector.
TEST(TriggerTables, EverySelectorNameComesBackFromItsSelector) {
    for (const std::string_view name :
         {"AcquisitionActive", "AcquisitionEnd", "AcquisitionStart", "ExposureActive", "ExposureEnd",
          "ExposureStart", "FrameActive", "FrameBurstActive", "FrameBurstEnd", "FrameBurstStart", "FrameEnd",
          "FrameStart", "LineStart", "MultiSlopeExposureLimit1"}) {
        const std::optional<Vireon::TriggerSelector> selector = kestrovan::triggerSelectorNamed(name);
        ASSERT_TRUE(selector.has_value()) << name;
        EXPECT_EQ(kestrovan::triggerSelectorName(*selector), name);
    }
}

}  // namespace
