#include <string>

#include "plugin/data_points/data_point_host.h"

namespace dptest {
namespace {

// A camera that lacks a feature, or an entry of one, and a configuration of the Camera's children:
// the connect succeeds unless the configuration asks for what is missing, and then its error names it.
struct FeatureGapCase {
    const char* name;
    const char* node;         // forced to the access mode below ("Name/Entry": an enumeration entry)
    const char* access;
    const char* children;
    const char* connectError;  // null: connects; else the Camera's published error contains it
};

std::string CaseName(const ::testing::TestParamInfo<FeatureGapCase>& info) { return info.param.name; }

class CameraFeatureGapTest : public DataPointHost, public ::testing::WithParamInterface<FeatureGapCase> {};

constexpr const char* kTrigger =
    R"([{"class": "Trigger", "name": "trigger", "config": {"selector": "FrameStart", "source": "Software"}}])";
constexpr const char* kTriggerWithDelay =
    R"([{"class": "Trigger", "name": "trigger", "config": {"selector": "FrameStart", "source": "Software", "delay": "20us"}}])";
constexpr const char* kExposure = R"([{"class": "Setting", "name": "exposure", "config": {"feature": "ExposureTime"}}])";

TEST_P(CameraFeatureGapTest, ConnectsUnlessTheConfigurationAsksForIt) {
    const FeatureGapCase& c = GetParam();
    AddCamera();
    TARVEX2::Sim::SetNodeAccessMode(deviceId, c.node, c.access);
    Load(c.children);
    if (c.connectError == nullptr) {
        Connect();
        EXPECT_EQ(Text("camera", "error"), "");
        return;
    }
    host->runStartup();
    host->runPreOperational();
    ASSERT_TRUE(camtest::WaitUntil([&] { return Text("camera", "error").find(c.connectError) != std::string::npos; },
                                   kDeadline))
        << Text("camera", "error");
    EXPECT_FALSE(Read<bool>("camera", "deviceState"));
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, CameraFeatureGapTest,
    ::testing::Values(
        FeatureGapCase{"UnavailableSelectorEntry", "TriggerSelector/LineStart", "NA", kTrigger, nullptr},
        FeatureGapCase{"NoTriggerDelayWithoutDelay", "TriggerDelay", "NI", kTrigger, nullptr},
        FeatureGapCase{"UnavailableTriggerDelayWithoutDelay", "TriggerDelay", "NA", kTrigger, nullptr},
        FeatureGapCase{"NoTriggerDelayWithDelay", "TriggerDelay", "NI", kTriggerWithDelay, "TriggerDelay"},
        FeatureGapCase{"UnavailableTriggerDelayWithDelay", "TriggerDelay", "NA", kTriggerWithDelay, "TriggerDelay"},
        FeatureGapCase{"NoExposureAuto", "ExposureAuto", "NI", kExposure, nullptr},
        FeatureGapCase{"UnavailableExposureAuto", "ExposureAuto", "NA", kExposure, nullptr}),
    CaseName);

// The trigger that the configuration asks for is set up on a camera with an unavailable selector
// entry, and a delay of 0 that is configured is written.
TEST_F(DataPointHost, TriggerIsSetUpBesideAnUnavailableSelectorEntry) {
    AddCamera();
    TARVEX2::Sim::SetNodeAccessMode(deviceId, "TriggerSelector/LineStart", "NA");
    TARVEX2::Sim::SetNodeValue(deviceId, "TriggerDelay", "15");
    Load(R"([{"class": "Trigger", "name": "trigger", "config": {"selector": "FrameStart", "source": "Software", "delay": 0}}])");
    Connect();
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerSelector"), "FrameStart");
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerMode"), "On");
    EXPECT_DOUBLE_EQ(std::stod(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerDelay")), 0.0);
}

}  // namespace
}  // namespace dptest
