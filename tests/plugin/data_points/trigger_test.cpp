#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "plugin/data_points/data_point_host.h"

namespace dptest {
namespace {

constexpr const char* kFrameStartTrigger =
    R"([{"class": "Trigger", "name": "trigger", "config": {"selector": "FrameStart", "source": "Software"}}])";

class TriggerTest : public DataPointHost {
protected:
    // The camera makes one frame per software trigger once the worker has set the trigger up.
    void SetUpTriggeredCamera(const std::string& children = kFrameStartTrigger, double frameRate = 50.0) {
        AddCamera(
            {.frames = TARVEX2::Sim::FrameSource::Camera, .frameRate = frameRate, .width = 64, .height = 48});
        Load(children);
    }

    static std::string TriggerElement(const std::string& name, const std::string& selector,
                                      const std::string& source) {
        return R"({"class": "Trigger", "name": ")" + name + R"(", "config": {"selector": ")" + selector +
               R"(", "source": ")" + source + R"("}})";
    }

    static std::uint64_t Executed(const char* command) {
        return TARVEX2::Sim::CallCount("Node::Execute", command);
    }
    static std::uint64_t SoftwareTriggers() { return Executed("TriggerSoftware"); }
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

// The delay starts at 0: a Trigger without one resets a delay that the camera holds at the
// connect, so that no firing comes late.
TEST_F(TriggerTest, WithoutADelayTheCamerasDelayIsReset) {
    SetUpTriggeredCamera();
    TARVEX2::Sim::SetNodeValue(deviceId, "TriggerDelay", "500");
    Connect();
    EXPECT_DOUBLE_EQ(std::stod(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerDelay")), 0.0);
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

// A steady run of firings of one Trigger, 20 ms apart on a 100 fps camera: the selectors stand
// where its firing needs them from the connect on, so no firing stops acquisition, which would drop
// a frame that the camera has been triggered for but not yet made.
class SteadyFiringTest : public TriggerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SteadyFiringTest, EveryFiringMakesItsFrameWithoutAnAcquisitionStop) {
    SetUpTriggeredCamera("[" + TriggerElement("trigger", "FrameStart", GetParam()) + "]", 100.0);
    Connect();
    const std::uint64_t stops = Executed("AcquisitionStop");
    const std::uint64_t starts = Executed("AcquisitionStart");
    const TARVEX2::Sim::StreamReport before = TARVEX2::Sim::GetStreamReport(deviceId);
    const std::uint64_t published = Events("camera/Frame", "frameReady");

    constexpr std::uint64_t kFirings = 20;
    auto next = std::chrono::steady_clock::now();
    for (std::uint64_t firing = 1; firing <= kFirings; ++firing) {
        ASSERT_EQ(host->write("camera/trigger", true), std::error_code());
        // Each write fires on its own: the next one never meets it still pending.
        ASSERT_TRUE(WaitEvents("camera/trigger", "triggered", firing));
        next += 20ms;
        std::this_thread::sleep_until(next);
    }
    // A frame the camera made is filled into a buffer, or lost when both of the stream's buffers
    // are still on their way back (a machine too busy to hand a frame on in 40 ms; no firing's doing).
    const auto filled = [&] { return TARVEX2::Sim::GetStreamReport(deviceId).delivered - before.delivered; };
    const auto lost = [&] { return TARVEX2::Sim::GetStreamReport(deviceId).lost - before.lost; };
    EXPECT_TRUE(camtest::WaitUntil([&] { return filled() + lost() >= kFirings; }, kDeadline));
    EXPECT_EQ(filled() + lost(), kFirings)
        << filled() << " filled, " << lost() << " lost for want of a buffer";
    EXPECT_TRUE(WaitEvents("camera/Frame", "frameReady", published + filled()));
    EXPECT_EQ(Events("camera/Frame", "frameReady") - published, filled());
    EXPECT_EQ(Executed("AcquisitionStop") - stops, 0u);
    EXPECT_EQ(Executed("AcquisitionStart") - starts, 0u);
    EXPECT_EQ(Events("camera/trigger", "triggerFailed"), 0u);
}

// A camera that lost power came back with its selectors at other entries: the connect that follows
// leaves them where the firing needs them again.
TEST_P(SteadyFiringTest, AfterAReconnectAFiringStillStopsNothing) {
    SetUpTriggeredCamera("[" + TriggerElement("trigger", "FrameStart", GetParam()) + "]", 100.0);
    Connect();
    const auto runUntil = [&](const std::function<bool()>& condition) {
        return camtest::WaitUntil(
            [&] {
                host->runOperational();
                return condition();
            },
            kDeadline);
    };
    TARVEX2::Sim::Unplug(deviceId);
    ASSERT_TRUE(runUntil([&] { return !Read<bool>("camera", "deviceState"); }));
    TARVEX2::Sim::SetNodeValue(deviceId, "TriggerSelector", "ExposureStart");
    TARVEX2::Sim::SetNodeValue(deviceId, "SoftwareSignalSelector", "SoftwareSignal2");
    TARVEX2::Sim::Replug(deviceId);
    ASSERT_TRUE(runUntil([&] { return Read<bool>("camera", "deviceState"); })) << Text("camera", "error");
    const std::uint64_t stops = Executed("AcquisitionStop");
    const std::uint64_t published = Events("camera/Frame", "frameReady");

    ASSERT_EQ(host->write("camera/trigger", true), std::error_code());
    ASSERT_TRUE(WaitEvents("camera/trigger", "triggered", 1));
    EXPECT_TRUE(WaitEvents("camera/Frame", "frameReady", published + 1));
    EXPECT_EQ(Executed("AcquisitionStop") - stops, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, SteadyFiringTest, ::testing::Values("Software", "SoftwareSignal1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// Two Triggers, "frameStart" and "exposureStart", fired in turn. A firing writes a selector only
// when it stands at another Trigger's entry, and only that write stops acquisition: "TriggerSelector"
// for two "Software" Triggers, "SoftwareSignalSelector" for two signals, neither for one of each.
// Only a frame-start firing makes a frame, so a firing that reached the other Trigger's entry shows.
struct SwitchCase {
    const char* name;
    const char* frameStartSource;
    const char* exposureStartSource;
    const char* sequence;  // 'f' fires frameStart, 'e' exposureStart
    std::uint64_t stops;   // after the first firing, which leaves the selectors at its entries
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class SelectorSwitchTest : public TriggerTest, public ::testing::WithParamInterface<SwitchCase> {
protected:
    // Where the firing of a Trigger with this selector and source leaves the camera's selector.
    void ExpectStandingAt(const std::string& selector, const std::string& source) {
        if (source == "Software") {
            EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "TriggerSelector"), selector);
        } else {
            EXPECT_EQ(TARVEX2::Sim::GetNodeValue(deviceId, "SoftwareSignalSelector"), source);
        }
    }
};

TEST_P(SelectorSwitchTest, OnlyASwitchWritesASelector) {
    const SwitchCase& c = GetParam();
    SetUpTriggeredCamera("[" + TriggerElement("frameStart", "FrameStart", c.frameStartSource) + ", " +
                             TriggerElement("exposureStart", "ExposureStart", c.exposureStartSource) + "]",
                         100.0);
    Connect();
    const std::uint64_t delivered = Delivered();
    const std::uint64_t published = Events("camera/Frame", "frameReady");
    std::uint64_t stops = 0;
    std::uint64_t frames = 0;
    std::uint64_t fired[2] = {0, 0};
    for (const char* step = c.sequence; *step != '\0'; ++step) {
        const bool frameStart = *step == 'f';
        const std::string trigger = frameStart ? "camera/frameStart" : "camera/exposureStart";
        SCOPED_TRACE(std::string("firing ") + std::to_string(step - c.sequence) + " of " + trigger);
        ASSERT_EQ(host->write(trigger, true), std::error_code());
        ASSERT_TRUE(WaitEvents(trigger, "triggered", ++fired[frameStart ? 0 : 1]));
        ExpectStandingAt(frameStart ? "FrameStart" : "ExposureStart",
                         frameStart ? c.frameStartSource : c.exposureStartSource);
        if (frameStart) {
            ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", published + ++frames));
        }
        if (step == c.sequence) stops = Executed("AcquisitionStop");
    }
    // The last firing is a frame-start one: the point by which a frame of any other would show.
    EXPECT_EQ(Delivered(), delivered + frames);
    EXPECT_EQ(Executed("AcquisitionStop") - stops, c.stops);
    EXPECT_EQ(Events("camera/frameStart", "triggerFailed") + Events("camera/exposureStart", "triggerFailed"),
              0u);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SelectorSwitchTest,
    ::testing::Values(SwitchCase{"TwoSoftware", "Software", "Software", "ffeeff", 2},
                      SwitchCase{"TwoSignals", "SoftwareSignal0", "SoftwareSignal2", "ffeeff", 2},
                      SwitchCase{"SoftwareAndSignal", "Software", "SoftwareSignal1", "fefeef", 0},
                      SwitchCase{"SignalAndSoftware", "SoftwareSignal2", "Software", "efefef", 0}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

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
                   R"(selector Line1 is not supported)", R"("Line1")"},
        ConfigCase{"SelectorOtherCase", R"({"selector": "framestart", "source": "Software"})",
                   R"(selector framestart is not supported)", R"("framestart")"},
        // Names stand as in a JSON string: a line break does not split the message.
        ConfigCase{"SelectorWithALineBreak", R"({"selector": "FrameStart\n", "source": "Software"})",
                   R"(selector FrameStart\n is not supported)", R"("FrameStart\n")"},
        ConfigCase{"SourceWithAQuote", R"({"selector": "FrameStart", "source": "Soft\"ware"})",
                   R"(source Soft\"ware is not supported)", R"("Soft\")"},
        ConfigCase{"EmptySource", R"({"selector": "FrameStart", "source": ""})", "source parameter must not be empty",
                   R"("")"},
        ConfigCase{"HardwareSource", R"({"selector": "FrameStart", "source": "Line0"})",
                   R"(source Line0 is not supported)", R"("Line0")"},
        ConfigCase{"UnknownKey", R"({"selector": "FrameStart", "source": "Software", "edge": 1})",
                   R"(unknown parameter "edge": a Trigger takes "selector", "source" and "delay")", R"("edge")"},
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
