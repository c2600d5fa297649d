#include <cstdint>
#include <stdexcept>
#include <string>

#include "plugin/data_points/data_point_host.h"

namespace dptest {
namespace {

constexpr const char* kFrameStartTrigger =
    R"([{"class": "Trigger", "name": "trigger", "config": {"selector": "FrameStart", "source": "Software"}}])";

class TriggerTest : public DataPointHost {
protected:
    // The camera makes one frame per software trigger once the worker has set the trigger up.
    void SetUpTriggeredCamera(const std::string& children = kFrameStartTrigger) {
        AddCamera({.frames = TARVEX2::Sim::FrameSource::Camera, .frameRate = 50.0, .width = 64, .height = 48});
        Load(children);
    }

    static std::uint64_t SoftwareTriggers() { return TARVEX2::Sim::CallCount("Node::Execute", "TriggerSoftware"); }
    std::uint64_t Delivered() { return TARVEX2::Sim::GetStreamReport(deviceId).delivered; }

    bool WaitSoftwareTriggers(std::uint64_t count) {
        return camtest::WaitUntil([&] { return SoftwareTriggers() >= count; }, kDeadline) && SoftwareTriggers() == count;
    }
};

TEST_F(TriggerTest, EachWriteFiresOneFrame) {
    SetUpTriggeredCamera();
    Connect();
    // From here on the camera makes frames only when triggered.
    const std::uint64_t delivered = Delivered();
    const std::uint64_t published = Events("camera/Frame", "frameReady");

    ASSERT_EQ(host->write("camera/trigger", true), std::error_code());
    ASSERT_TRUE(WaitEvents("camera/trigger", "triggered", 1));
    EXPECT_TRUE(WaitSoftwareTriggers(1));
    ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", published + 1));
    EXPECT_EQ(Delivered(), delivered + 1);
    EXPECT_EQ(Text("camera/trigger", "writeError"), "");
    EXPECT_NE(Read<solvane::data::TimeStamp>("camera/trigger", "writeTime"), solvane::data::TimeStamp::min());

    // Writing false fires just the same.
    ASSERT_EQ(host->write("camera/trigger", false), std::error_code());
    ASSERT_TRUE(WaitEvents("camera/trigger", "triggered", 2));
    EXPECT_TRUE(WaitSoftwareTriggers(2));
    ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", published + 2));
    EXPECT_EQ(Delivered(), delivered + 2);
}

TEST_F(TriggerTest, WritesWhileDisconnectedFireOnceAfterConnect) {
    SetUpTriggeredCamera();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(host->write("camera/trigger", true), std::error_code());
    }
    EXPECT_EQ(SoftwareTriggers(), 0u);
    Connect();
    ASSERT_TRUE(WaitEvents("camera/trigger", "triggered", 1));
    EXPECT_TRUE(WaitSoftwareTriggers(1));

    // A later write is the point by which any further firing of the three would have shown.
    ASSERT_EQ(host->write("camera/trigger", true), std::error_code());
    ASSERT_TRUE(WaitEvents("camera/trigger", "triggered", 2));
    EXPECT_TRUE(WaitSoftwareTriggers(2));
    EXPECT_EQ(Events("camera/trigger", "triggered"), 2u);
}

TEST_F(TriggerTest, SetUpSelectsSourceModeAndDelay) {
    SetUpTriggeredCamera(R"([{"class": "Trigger", "name": "trigger",
        "config": {"selector": "FrameStart", "source": "Software", "delay": 250500}}])");
    Connect();
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerSelector"), "FrameStart");
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerSource"), "Software");
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerMode"), "On");
    EXPECT_DOUBLE_EQ(std::stod(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerDelay")), 250.5);
}

TEST_F(TriggerTest, FailedTriggerIsPublishedWithItsTextAndDisconnects) {
    SetUpTriggeredCamera();
    Connect();
    TARVEX2::Sim::FailCall("Node::Execute", 1, "TriggerSoftware");
    ASSERT_EQ(host->write("camera/trigger", true), std::error_code());

    ASSERT_TRUE(WaitEvents("camera/trigger", "triggerFailed", 1));
    const std::string writeError = Text("camera/trigger", "writeError");
    // The library's own exception reaches the worker, so its class name stays in the text.
    EXPECT_EQ(writeError.rfind("FeatureAccessException: ", 0), 0u) << writeError;
    EXPECT_TRUE(WaitText("camera", "error", writeError)) << Text("camera", "error");
    EXPECT_FALSE(Read<bool>("camera", "deviceState"));
    EXPECT_EQ(Text("camera/Frame", "error"), writeError);
    EXPECT_EQ(Events("camera/trigger", "triggered"), 0u);
}

// Which command fires a Trigger: "Software" executes TriggerSoftware whether or not the camera has
// the pulse, and a software signal is pulsed, and the frame comes. A camera without the pulse cannot
// fire a signal source at all (TriggerSoftware leaves it untouched): it is refused at the connect.
struct FiringCase {
    const char* name;
    const char* source;
    const char* pulseAccess;  // forced access mode of SoftwareSignalPulse; "": the camera's own
    const char* command;      // the command that the write executes; null: the connect is refused
};

class TriggerFiringTest : public TriggerTest, public ::testing::WithParamInterface<FiringCase> {};

TEST_P(TriggerFiringTest, FiresThroughTheCommandOfItsSource) {
    const FiringCase& c = GetParam();
    SetUpTriggeredCamera(R"([{"class": "Trigger", "name": "trigger", "config": {"selector": "FrameStart", "source": ")" +
                         std::string(c.source) + R"("}}])");
    if (*c.pulseAccess != '\0') TARVEX2::Sim::SetNodeAccessMode(deviceId, "SoftwareSignalPulse", c.pulseAccess);
    if (c.command == nullptr) {
        host->runStartup();
        host->runPreOperational();
        const std::string expected =
            "camera feature SoftwareSignalPulse is not available for the configured source " + std::string(c.source);
        EXPECT_TRUE(WaitText("camera", "error", expected)) << Text("camera", "error");
        EXPECT_FALSE(Read<bool>("camera", "deviceState"));
        return;
    }
    Connect();
    const std::string other = std::string(c.command) == "TriggerSoftware" ? "SoftwareSignalPulse" : "TriggerSoftware";
    const auto executed = [](const std::string& command) { return TARVEX2::Sim::CallCount("Node::Execute", command); };
    const std::uint64_t published = Events("camera/Frame", "frameReady");

    ASSERT_EQ(host->write("camera/trigger", true), std::error_code());
    ASSERT_TRUE(WaitEvents("camera/trigger", "triggered", 1));
    EXPECT_TRUE(camtest::WaitUntil([&] { return executed(c.command) == 1; }, kDeadline)) << executed(c.command);
    EXPECT_EQ(executed(other), 0u);
    EXPECT_TRUE(WaitEvents("camera/Frame", "frameReady", published + 1));
    if (std::string(c.command) == "SoftwareSignalPulse") {
        EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "SoftwareSignalSelector"), c.source);
    }
    EXPECT_EQ(Events("camera/trigger", "triggerFailed"), 0u);
    EXPECT_EQ(Text("camera/trigger", "writeError"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, TriggerFiringTest,
    ::testing::Values(FiringCase{"Software", "Software", "", "TriggerSoftware"},
                      FiringCase{"Signal0", "SoftwareSignal0", "", "SoftwareSignalPulse"},
                      FiringCase{"Signal1", "SoftwareSignal1", "", "SoftwareSignalPulse"},
                      FiringCase{"Signal2", "SoftwareSignal2", "", "SoftwareSignalPulse"},
                      FiringCase{"SoftwareWithoutPulse", "Software", "NI", "TriggerSoftware"},
                      FiringCase{"SoftwareWithUnavailablePulse", "Software", "NA", "TriggerSoftware"},
                      FiringCase{"Signal0WithoutPulse", "SoftwareSignal0", "NI", nullptr},
                      FiringCase{"Signal1WithoutPulse", "SoftwareSignal1", "NI", nullptr},
                      FiringCase{"Signal2WithoutPulse", "SoftwareSignal2", "NI", nullptr},
                      FiringCase{"Signal0WithUnavailablePulse", "SoftwareSignal0", "NA", nullptr},
                      FiringCase{"Signal1WithUnavailablePulse", "SoftwareSignal1", "NA", nullptr},
                      FiringCase{"Signal2WithUnavailablePulse", "SoftwareSignal2", "NA", nullptr}),
    [](const ::testing::TestParamInfo<FiringCase>& info) { return std::string(info.param.name); });

// A signal the camera cannot select, or a pulse lost since the connect, is not fired: it is a
// failure, never "triggered", and TriggerSoftware does not stand in for it.
struct UnfiredSignalCase {
    const char* name;
    const char* node;  // made unavailable
    bool beforeConnect;
};

class UnfiredSignalTest : public TriggerTest, public ::testing::WithParamInterface<UnfiredSignalCase> {};

TEST_P(UnfiredSignalTest, IsAFailedFiring) {
    const UnfiredSignalCase& c = GetParam();
    SetUpTriggeredCamera(
        R"([{"class": "Trigger", "name": "trigger", "config": {"selector": "FrameStart", "source": "SoftwareSignal2"}}])");
    if (c.beforeConnect) TARVEX2::Sim::SetNodeAccessMode(deviceId, c.node, "NA");
    Connect();
    if (!c.beforeConnect) TARVEX2::Sim::SetNodeAccessMode(deviceId, c.node, "NA");
    ASSERT_EQ(host->write("camera/trigger", true), std::error_code());
    ASSERT_TRUE(WaitEvents("camera/trigger", "triggerFailed", 1));
    EXPECT_NE(Text("camera/trigger", "writeError"), "");
    EXPECT_EQ(Events("camera/trigger", "triggered"), 0u);
    EXPECT_EQ(SoftwareTriggers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, UnfiredSignalTest,
    ::testing::Values(UnfiredSignalCase{"UnselectableSignal", "SoftwareSignalSelector/SoftwareSignal2", true},
                      UnfiredSignalCase{"PulseLostAfterConnect", "SoftwareSignalPulse", false}),
    [](const ::testing::TestParamInfo<UnfiredSignalCase>& info) { return std::string(info.param.name); });

// Two Triggers of one Camera, in either order in the model: both are set up, and each firing
// reaches its own selector. Only a frame-start firing makes a frame on the simulated camera.
class SeveralTriggersTest : public TriggerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SeveralTriggersTest, EachFiresItsOwnSelector) {
    const std::string frameStart =
        R"({"class": "Trigger", "name": "frameStart", "config": {"selector": "FrameStart", "source": "Software"}})";
    const std::string exposureStart =
        R"({"class": "Trigger", "name": "exposureStart", "config": {"selector": "ExposureStart", "source": "Software"}})";
    const bool frameStartFirst = GetParam();
    SetUpTriggeredCamera("[" + (frameStartFirst ? frameStart : exposureStart) + ", " +
                         (frameStartFirst ? exposureStart : frameStart) + "]");
    Connect();
    for (const char* selector : {"ExposureStart", "FrameStart"}) {
        TARVEX2::Sim::SetNodeValue(deviceId, "TriggerSelector", selector);
        EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerMode"), "On") << selector;
    }
    const std::uint64_t delivered = Delivered();
    const std::uint64_t published = Events("camera/Frame", "frameReady");

    ASSERT_EQ(host->write("camera/exposureStart", true), std::error_code());
    ASSERT_TRUE(WaitEvents("camera/exposureStart", "triggered", 1));
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerSelector"), "ExposureStart");
    // The frame-start firing afterwards is the point by which a frame of the first would show.
    ASSERT_EQ(host->write("camera/frameStart", true), std::error_code());
    ASSERT_TRUE(WaitEvents("camera/frameStart", "triggered", 1));
    ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", published + 1));
    EXPECT_EQ(Delivered(), delivered + 1);
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerSelector"), "FrameStart");
}

INSTANTIATE_TEST_SUITE_P(Orders, SeveralTriggersTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FrameStartFirst" : "ExposureStartFirst");
                         });

// Two Triggers with one selector cannot both own its mode: the model is refused at the second.
TEST_F(TriggerTest, TwoTriggersWithOneSelectorAreRefused) {
    AddCamera();
    const std::string second = R"({"selector": "ExposureStart", "source": "SoftwareSignal0"})";
    const std::string model = R"({"elements": [{"skill": "GenICam", "class": "Camera", "name": "camera",
        "config": {"cameraIdentifier": ")" + std::string(kSerial) + R"("}, "children": [
        {"class": "Trigger", "name": "first", "config": {"selector": "ExposureStart", "source": "Software"}},
        {"class": "Trigger", "name": "other", "config": {"selector": "FrameStart", "source": "Software"}},
        {"class": "Trigger", "name": "second", "config": )" + second + "}]}]}";
    host = std::make_unique<solvane::host::Host>(KESTROVAN_PLUGIN_MODULE);
    try {
        host->loadModelText(model);
        ADD_FAILURE() << "loaded";
    } catch (const solvane::utils::json::decoder::Exception& error) {
        EXPECT_EQ(std::string(error.what()), R"(selector "ExposureStart" is taken by another Trigger of this Camera)");
        EXPECT_EQ(error.location().offset, model.find(R"("ExposureStart", "source": "SoftwareSignal0")"))
            << error.describe();
    }
    EXPECT_EQ(TARVEX2::Sim::CallCount("Device::Open"), 0u);
}

class TriggerConfigTest : public ConfigTest {};

TEST_P(TriggerConfigTest, RejectsWithTheMessageAtTheLocation) { ExpectRejected("Trigger"); }

INSTANTIATE_TEST_SUITE_P(
    Configurations, TriggerConfigTest,
    ::testing::Values(
        ConfigCase{"NoSelector", R"({"source": "Software"})", "Trigger data point selector is not set", nullptr},
        ConfigCase{"NoSource", R"({"selector": "FrameStart"})", "Trigger data point source is not set", nullptr},
        ConfigCase{"Empty", R"({})", "Trigger data point selector is not set", nullptr},
        ConfigCase{"EmptySelector", R"({"selector": "", "source": "Software"})",
                   "selector parameter must not be empty", R"("")"},
        ConfigCase{"UnknownSelector", R"({"selector": "Line1", "source": "Software"})",
                   R"(selector "Line1" is not supported)", R"("Line1")"},
        ConfigCase{"SelectorOtherCase", R"({"selector": "framestart", "source": "Software"})",
                   R"(selector "framestart" is not supported)", R"("framestart")"},
        // Names are quoted as JSON strings: a line break does not split the message.
        ConfigCase{"SelectorWithALineBreak", R"({"selector": "FrameStart\n", "source": "Software"})",
                   R"(selector "FrameStart\n" is not supported)", R"("FrameStart\n")"},
        ConfigCase{"SourceWithAQuote", R"({"selector": "FrameStart", "source": "Soft\"ware"})",
                   R"(source "Soft\"ware" is not supported)", R"("Soft\")"},
        ConfigCase{"EmptySource", R"({"selector": "FrameStart", "source": ""})", "source parameter must not be empty",
                   R"("")"},
        ConfigCase{"HardwareSource", R"({"selector": "FrameStart", "source": "Line0"})",
                   R"(source "Line0" is not supported)", R"("Line0")"},
        ConfigCase{"UnknownKey", R"({"selector": "FrameStart", "source": "Software", "edge": 1})",
                   "unknown parameter \"edge\"", R"("edge")"},
        ConfigCase{"RepeatedSource", R"({"selector": "FrameStart", "source": "Software", "source": "Software"})",
                   "duplicate key \"source\"", R"("source": "Software"})"}),
    ConfigCaseName);

// Every selector once, with each software source in turn: one Camera takes a Trigger per selector.
TEST_F(TriggerTest, EveryNamedSelectorAndSoftwareSourceLoads) {
    const char* const selectors[] = {"AcquisitionActive", "AcquisitionEnd", "AcquisitionStart", "ExposureActive",
                                     "ExposureEnd", "ExposureStart", "FrameActive", "FrameBurstActive",
                                     "FrameBurstEnd", "FrameBurstStart", "FrameEnd", "FrameStart", "LineStart",
                                     "MultiSlopeExposureLimit1"};
    const char* const sources[] = {"Software", "SoftwareSignal0", "SoftwareSignal1", "SoftwareSignal2"};
    AddCamera();
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        std::string children = "[";
        int n = 0;
        for (const char* selector : selectors) {
            children += std::string(n == 0 ? "" : ",") + R"({"class": "Trigger", "name": "t)" + std::to_string(n) +
                        R"(", "config": {"selector": ")" + selector + R"(", "source": ")" + source + R"("}})";
            ++n;
        }
        children += "]";
        if (host) host->shutdown();
        EXPECT_NO_THROW(Load(children));
    }
}

}  // namespace
}  // namespace dptest
