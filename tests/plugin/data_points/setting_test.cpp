/*
 * Runs two Setting elements, PixelFormat and ExposureTime, under a camera loaded through
 * DataPointHost. It checks what the worker writes to the simulated camera and what it publishes
 * back. Writes go through host->write or host->writeText and are applied asynchronously, so each
 * test waits for a published value before asserting on the camera. Cases cover the values
 * published at connect, pixel-format names, failing and early writes, automatic exposure, a
 * non-writable feature, writes during repeated unplugging, and configurations that must be
 * rejected.
 */
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "plugin/data_points/data_point_host.h"

namespace dptest {
namespace {

using solvane::data::TimeStamp;

// The model of two Setting children used by most tests; each child names the camera feature it
// drives.
constexpr const char* kBothSettings = R"([
    {"class": "Setting", "name": "format", "config": {"feature": "PixelFormat"}},
    {"class": "Setting", "name": "exposure", "config": {"feature": "ExposureTime"}}])";

class SettingTest : public DataPointHost {
protected:
    // The pixel format is set on the simulated camera before loading and connecting, so the value
    // read at connect comes from the camera. Mono10 differs from the Mono8 the camera otherwise
    // holds, as the disconnected-write test shows.
    void StartCamera(const std::string& pixelFormat = "Mono10") {
        AddCamera();
        TARVEX2::Sim::SetNodeValue(deviceId, "PixelFormat", pixelFormat);
        Load(kBothSettings);
        Connect();
    }

    // The simulated node value is text, so it is parsed before it is compared with the published
    // double.
    double CameraExposure() { return std::stod(TARVEX2::Sim::GetNodeValue(deviceId, "ExposureTime")); }
};

TEST_F(SettingTest, ConnectPublishesCurrentValues) {
    StartCamera();
    EXPECT_EQ(Text("camera/format", "value"), "Mono10");
    EXPECT_EQ(Text("camera/format", "error"), "");
    EXPECT_EQ(Read<solvane::data::Quality>("camera/format", "quality"), solvane::data::Quality::kGood);
    EXPECT_EQ(Read<double>("camera/exposure", "value"), CameraExposure());
    // writeTime stays at TimeStamp::min() until a write has been applied.
    EXPECT_EQ(Read<TimeStamp>("camera/exposure", "writeTime"), TimeStamp::min());
}

TEST_F(SettingTest, PixelFormatNameIsWrittenAsItsCode) {
    StartCamera();
    // The returned error code only covers accepting the write; the wait that follows is for the
    // worker to apply it and publish the read-back.
    ASSERT_EQ(host->writeText("camera/format", "Mono8"), std::error_code());
    ASSERT_TRUE(WaitText("camera/format", "value", "Mono8"));
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "PixelFormat"), "Mono8");
    EXPECT_EQ(Text("camera/format", "writeError"), "");
    EXPECT_NE(Read<TimeStamp>("camera/format", "writeTime"), TimeStamp::min());
}

TEST_F(SettingTest, UnknownPixelFormatNameIsAWriteErrorAndReadsBack) {
    StartCamera();
    const TimeStamp readBefore = Read<TimeStamp>("camera/format", "updateTime");
    // Names are case-sensitive, so "mono8" fails. The test then waits for a later read-back, seen
    // through updateTime, to show that the camera kept Mono10 and stayed connected.
    ASSERT_EQ(host->writeText("camera/format", "mono8"), std::error_code());
    ASSERT_TRUE(WaitText("camera/format", "writeError", "not supported GenICam pixel format string mono8"));
    EXPECT_TRUE(camtest::WaitUntil([&] { return Read<TimeStamp>("camera/format", "updateTime") > readBefore; }));
    EXPECT_EQ(Text("camera/format", "value"), "Mono10");
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "PixelFormat"), "Mono10");
    EXPECT_TRUE(Read<bool>("camera", "deviceState"));
}

TEST_F(SettingTest, FailedExposureWriteLeavesCameraConnected) {
    StartCamera();
    const double before = CameraExposure();
    // Only the next SetDouble on ExposureTime fails, so one write fails and the write after it
    // goes through.
    TARVEX2::Sim::FailCall("Node::SetDouble", 1, "ExposureTime");
    ASSERT_EQ(host->write("camera/exposure", 1234.5), std::error_code());
    ASSERT_TRUE(camtest::WaitUntil([&] { return !Text("camera/exposure", "writeError").empty(); }, kDeadline));
    const std::string writeError = Text("camera/exposure", "writeError");
    // rfind from position 0 checks that the message begins with the library's exception class.
    EXPECT_EQ(writeError.rfind("FeatureAccessException: ", 0), 0u) << writeError;
    EXPECT_TRUE(Read<bool>("camera", "deviceState"));
    EXPECT_EQ(Text("camera", "error"), "");
    EXPECT_EQ(CameraExposure(), before);

    // The next write goes through.
    ASSERT_EQ(host->write("camera/exposure", 2000.0), std::error_code());
    ASSERT_TRUE(camtest::WaitUntil([&] { return Read<double>("camera/exposure", "value") == 2000.0; }, kDeadline));
    EXPECT_EQ(Text("camera/exposure", "writeError"), "");
    EXPECT_EQ(CameraExposure(), 2000.0);
}

TEST_F(SettingTest, WritesMadeWhileDisconnectedWaitForTheConnection) {
    AddCamera();
    Load(kBothSettings);
    // Writes accepted before Connect stay pending; the camera still holds Mono8 until the connect
    // applies them.
    ASSERT_EQ(host->write("camera/exposure", 777.0), std::error_code());
    ASSERT_EQ(host->writeText("camera/format", "Mono12"), std::error_code());
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "PixelFormat"), "Mono8");
    Connect();
    EXPECT_TRUE(camtest::WaitUntil([&] { return Read<double>("camera/exposure", "value") == 777.0; }, kDeadline));
    EXPECT_TRUE(WaitText("camera/format", "value", "Mono12"));
    EXPECT_EQ(CameraExposure(), 777.0);
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "PixelFormat"), "Mono12");
}

TEST_F(SettingTest, ExposureSettingSwitchesAutomaticExposureOff) {
    AddCamera();
    TARVEX2::Sim::SetNodeValue(deviceId, "ExposureAuto", "Continuous");
    Load(kBothSettings);
    Connect();
    // Loading an ExposureTime Setting and connecting moves the camera's ExposureAuto from
    // Continuous to Off.
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "ExposureAuto"), "Off");
}

TEST_F(SettingTest, FeatureThatIsNotWritableFailsEveryConnect) {
    AddCamera();
    TARVEX2::Sim::SetNodeAccessMode(deviceId, "ExposureTime", "RO");
    Load(kBothSettings);
    const std::string expected = "camera feature ExposureTime must be readable and writable";
    // The connect made by these phases fails the access check, and its message is published on the
    // camera and on both Settings.
    host->runStartup();
    host->runPreOperational();
    ASSERT_TRUE(WaitText("camera", "error", expected));
    EXPECT_EQ(Text("camera/exposure", "error"), expected);
    EXPECT_EQ(Text("camera/format", "error"), expected);
    EXPECT_FALSE(Read<bool>("camera", "deviceState"));

    // The Device::Open count taken here shows that runOperational tries the camera again, and the
    // same error comes back.
    const std::uint64_t opened = TARVEX2::Sim::CallCount("Device::Open");
    host->runOperational();
    ASSERT_TRUE(camtest::WaitUntil([&] { return TARVEX2::Sim::CallCount("Device::Open") > opened; }, kDeadline));
    EXPECT_TRUE(WaitText("camera", "error", expected));
    EXPECT_FALSE(Read<bool>("camera", "deviceState"));
}

// One writer writes texts and values while the worker applies them and the camera is unplugged
// and replugged; once the camera is back, the last written values are the ones applied.
TEST_F(SettingTest, WritesDuringUnplugAndReplugEndWithTheLastValue) {
    StartCamera();
    // The platform keeps running the reconnect task: a camera that went offline is disconnected
    // and connected again.
    host->startTimer(std::chrono::milliseconds(2));
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    std::thread plugging([&] {
        while (!stop.load()) {
            TARVEX2::Sim::Unplug(deviceId);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            TARVEX2::Sim::Replug(deviceId);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++cycles;
        }
    });
    // "mono8" is not a supported name, so every fifth text write fails and sets writeError; the
    // final successful write must clear it again.
    const char* const formats[] = {"Mono8", "Mono10", "Mono12", "Mono16", "mono8"};
    // The loop runs until the plugging thread has finished 25 unplug and replug cycles. The
    // counter i picks the format and makes each exposure value distinct.
    for (int i = 0; cycles.load() < 25; ++i) {
        EXPECT_EQ(host->writeText("camera/format", formats[i % 5]), std::error_code());
        EXPECT_EQ(host->write("camera/exposure", 1000.0 + i), std::error_code());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    plugging.join();
    if (!TARVEX2::Sim::IsPlugged(deviceId)) {
        TARVEX2::Sim::Replug(deviceId);
    }

    // A write made while the camera is offline or reconnecting waits or fails; write until the
    // camera takes the final values. They are values the loop never writes: a read-back that
    // shows them comes after their own write, not from a camera that held them already while
    // their write was still pending (the worker applies one Setting after the other).
    constexpr double kFinalExposure = 4321.5;
    const std::string finalFormat = "Mono12p";
    // A write made while the camera is offline or reconnecting may fail. Each round therefore
    // writes both final values again and allows 200 ms for them to show, and the outer wait gives
    // up at kDeadline.
    ASSERT_TRUE(camtest::WaitUntil(
        [&] {
            host->write("camera/exposure", kFinalExposure);
            host->writeText("camera/format", finalFormat);
            return camtest::WaitUntil(
                [&] {
                    return Read<double>("camera/exposure", "value") == kFinalExposure &&
                           Text("camera/format", "value") == finalFormat;
                },
                std::chrono::milliseconds(200));
        },
        kDeadline));
    EXPECT_TRUE(Read<bool>("camera", "deviceState"));
    EXPECT_EQ(CameraExposure(), kFinalExposure);
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "PixelFormat"), finalFormat);
    EXPECT_EQ(Text("camera/exposure", "writeError"), "");
    EXPECT_EQ(Text("camera/format", "writeError"), "");
}

class SettingConfigTest : public ConfigTest {};

TEST_P(SettingConfigTest, RejectsWithTheMessageAtTheLocation) { ExpectRejected("Setting"); }

// Each case gives a Setting configuration, the expected message, and the text the error location
// should point at, or null where the message has no location.
INSTANTIATE_TEST_SUITE_P(
    Configurations, SettingConfigTest,
    ::testing::Values(
        ConfigCase{"Empty", "{}", "Missing feature configuration parameter in Setting", nullptr},
        ConfigCase{"EmptyFeature", R"({"feature": ""})", "feature parameter must not be empty", R"("")"},
        ConfigCase{"Gain", R"({"feature": "Gain"})",
                   R"(the feature Gain is not supported: a Setting takes "PixelFormat" or "ExposureTime" )"
                   "(names are case-sensitive)",
                   R"("Gain")"},
        ConfigCase{"OtherCase", R"({"feature": "pixelformat"})",
                   R"(the feature pixelformat is not supported: a Setting takes "PixelFormat" or "ExposureTime" )"
                   "(names are case-sensitive)",
                   R"("pixelformat")"},
        // The name stands as in a JSON string: a line break does not split the message.
        ConfigCase{"FeatureWithALineBreak", R"({"feature": "Gain\nExposureTime"})",
                   R"(the feature Gain\nExposureTime is not supported: a Setting takes "PixelFormat" or )"
                   R"("ExposureTime" (names are case-sensitive))",
                   R"("Gain\n)"},
        ConfigCase{"UnknownKey", R"({"feature": "PixelFormat", "unit": "us"})",
                   R"(unknown parameter "unit": a Setting takes "feature")", R"("unit")"},
        // Refused before the Setting exists: an ExposureTime member would switch automatic exposure off.
        ConfigCase{"RepeatedFeature", R"({"feature": "ExposureTime", "feature": "PixelFormat"})",
                   "duplicate key \"feature\"", R"("feature": "PixelFormat")"}),
    ConfigCaseName);

}  // namespace
}  // namespace dptest
