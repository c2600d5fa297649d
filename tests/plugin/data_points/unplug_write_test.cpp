#include <functional>
#include <cstdint>
#include <string>

#include "plugin/data_points/data_point_host.h"

namespace dptest {
namespace {

constexpr const char* kOffline = "NoAccessException: Device is offline!";

// Writes made right after an unplug, before or after the library has taken the camera offline:
// the worker publishes the offline text whatever call failed first, and the written values wait
// for the next connect as values written while disconnected do.
struct UnplugWriteCase {
    const char* name;
    bool exposure;
    bool trigger;
};

class UnplugWriteTest : public DataPointHost, public ::testing::WithParamInterface<UnplugWriteCase> {
protected:
    bool RunUntil(const std::function<bool()>& condition) {
        return camtest::WaitUntil(
            [&] {
                host->runOperational();
                return condition();
            },
            kDeadline);
    }
};

TEST_P(UnplugWriteTest, IsPublishedAsOfflineAndTheWritesWaitForTheReconnect) {
    const UnplugWriteCase& c = GetParam();
    AddCamera({.frames = TARVEX2::Sim::FrameSource::Camera, .frameRate = 50.0, .width = 64, .height = 48});
    Load(R"([{"class": "Setting", "name": "exposure", "config": {"feature": "ExposureTime"}},
        {"class": "Trigger", "name": "trigger", "config": {"selector": "FrameStart", "source": "Software"}}])");
    Connect();
    // The frame-start trigger is on: frames come only when triggered.
    constexpr double kWritten = 888.0;

    TARVEX2::Sim::Unplug(deviceId);
    if (c.exposure) {
        ASSERT_EQ(host->write("camera/exposure", kWritten), std::error_code());
    }
    if (c.trigger) {
        ASSERT_EQ(host->write("camera/trigger", true), std::error_code());
    }
    // The writes wake the worker; no operational run may start a reconnect attempt before the texts
    // are read.
    ASSERT_TRUE(camtest::WaitUntil([&] { return !Read<bool>("camera", "deviceState"); }, kDeadline));
    EXPECT_EQ(Text("camera", "error"), kOffline);
    EXPECT_EQ(Text("camera/exposure", "error"), kOffline);
    EXPECT_EQ(Text("camera/exposure", "writeError"), "");
    EXPECT_EQ(Text("camera/trigger", "writeError"), "");
    EXPECT_EQ(Events("camera/trigger", "triggerFailed"), 0u);
    EXPECT_EQ(Events("camera/trigger", "triggered"), 0u);

    TARVEX2::Sim::Replug(deviceId);
    ASSERT_TRUE(RunUntil([&] { return Read<bool>("camera", "deviceState"); })) << Text("camera", "error");
    if (c.exposure) {
        EXPECT_TRUE(camtest::WaitUntil([&] { return Read<double>("camera/exposure", "value") == kWritten; }, kDeadline))
            << Read<double>("camera/exposure", "value");
        EXPECT_EQ(std::stod(TARVEX2::Sim::GetNodeValue(deviceId, "ExposureTime")), kWritten);
    }
    if (c.trigger) {
        EXPECT_TRUE(WaitEvents("camera/trigger", "triggered", 1));
    }
    EXPECT_EQ(Events("camera/trigger", "triggerFailed"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Writes, UnplugWriteTest,
                         ::testing::Values(UnplugWriteCase{"Exposure", true, false},
                                           UnplugWriteCase{"Trigger", false, true},
                                           UnplugWriteCase{"Both", true, true}),
                         [](const ::testing::TestParamInfo<UnplugWriteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dptest
