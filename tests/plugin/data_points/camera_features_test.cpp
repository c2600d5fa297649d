#include <cstdint>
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

constexpr const char* kSignalTrigger =
    R"([{"class": "Trigger", "name": "trigger", "config": {"selector": "FrameStart", "source": "SoftwareSignal0"}}])";

TEST_P(CameraFeatureGapTest, ConnectsUnlessTheConfigurationAsksForIt) {
    const FeatureGapCase& c = GetParam();
    // Free running: a refused camera streams from its connect on, and none of it may reach the Frame.
    AddCamera({.frames = TARVEX2::Sim::FrameSource::Camera, .frameRate = 100.0, .width = 64, .height = 48});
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
    const std::string refusal = Text("camera", "error");
    ASSERT_TRUE(WaitText("camera/Frame", "error", refusal));
    // A few retries of the reconnect task: each is refused again without touching the Frame's error.
    const std::uint64_t changed = Events("camera/Frame", "changed");
    for (int retry = 0; retry < 3; ++retry) {
        const std::uint64_t closed = TARVEX2::Sim::CallCount("Device::Close", deviceId);
        ASSERT_TRUE(camtest::WaitUntil(
            [&] {
                host->runOperational();
                return TARVEX2::Sim::CallCount("Device::Close", deviceId) > closed;
            },
            kDeadline));
    }
    EXPECT_EQ(Events("camera/Frame", "changed"), changed);
    EXPECT_EQ(Text("camera/Frame", "error"), refusal);
    EXPECT_EQ(Events("camera/Frame", "frameReady"), 0u);
    EXPECT_FALSE(Read<bool>("camera", "deviceState"));
    EXPECT_EQ(Events("camera", "connected"), 0u);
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
        FeatureGapCase{"UnavailableExposureAuto", "ExposureAuto", "NA", kExposure, nullptr},
        // What each software source fires with: only a source that needs the command refuses its lack.
        FeatureGapCase{"NoTriggerSoftware", "TriggerSoftware", "NI", kTrigger,
                       "camera feature TriggerSoftware is not available for the configured source Software"},
        FeatureGapCase{"UnavailableTriggerSoftware", "TriggerSoftware", "NA", kTrigger,
                       "camera feature TriggerSoftware is not available for the configured source Software"},
        FeatureGapCase{"NoTriggerSoftwareForASignal", "TriggerSoftware", "NI", kSignalTrigger, nullptr},
        FeatureGapCase{"NoSignalSelector", "SoftwareSignalSelector", "NI", kSignalTrigger,
                       "camera feature SoftwareSignalSelector is not available for the configured source "
                       "SoftwareSignal0"},
        FeatureGapCase{"UnavailableSignalSelector", "SoftwareSignalSelector", "NA", kSignalTrigger,
                       "camera feature SoftwareSignalSelector is not available for the configured source "
                       "SoftwareSignal0"},
        FeatureGapCase{"NoSignalSelectorForSoftware", "SoftwareSignalSelector", "NI", kTrigger, nullptr},
        FeatureGapCase{"NoSignalPulse", "SoftwareSignalPulse", "NI", kSignalTrigger,
                       "camera feature SoftwareSignalPulse is not available for the configured source "
                       "SoftwareSignal0"}),
    CaseName);

// The platform's timer retries a refused Camera every 100 ms for 5 s. The camera streams from each
// connect on, yet its Frame publishes no image, and the refusal stays its error: a clear between
// retries would show as a changed event.
TEST_F(DataPointHost, ARefusedCameraKeepsItsFrameErrorAndPublishesNoImage) {
    AddCamera({.frames = TARVEX2::Sim::FrameSource::Camera, .frameRate = 100.0, .width = 64, .height = 48});
    TARVEX2::Sim::SetNodeAccessMode(deviceId, "SoftwareSignalPulse", "NI");
    Load(kSignalTrigger);
    host->runStartup();
    host->runPreOperational();
    const std::string refusal =
        "camera feature SoftwareSignalPulse is not available for the configured source SoftwareSignal0";
    ASSERT_TRUE(WaitText("camera/Frame", "error", refusal)) << Text("camera/Frame", "error");
    const std::uint64_t changed = Events("camera/Frame", "changed");
    const std::uint64_t opened = TARVEX2::Sim::CallCount("Device::Open", deviceId);

    host->startTimer();
    // Watched for 5 s; the deadline passing is the good outcome.
    const bool seen = camtest::WaitUntil(
        [&] {
            return Text("camera/Frame", "error") != refusal || Events("camera/Frame", "changed") != changed ||
                   Events("camera/Frame", "frameReady") != 0;
        },
        5s);
    host->stopTimer();
    EXPECT_FALSE(seen) << "error \"" << Text("camera/Frame", "error") << "\", changed "
                       << Events("camera/Frame", "changed") - changed << ", frameReady "
                       << Events("camera/Frame", "frameReady");
    EXPECT_EQ(Events("camera/Frame", "changed"), changed);
    EXPECT_EQ(Events("camera/Frame", "frameReady"), 0u);
    // The retries did happen meanwhile.
    EXPECT_GE(TARVEX2::Sim::CallCount("Device::Open", deviceId), opened + 10);
    EXPECT_EQ(Events("camera", "connected"), 0u);
}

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
