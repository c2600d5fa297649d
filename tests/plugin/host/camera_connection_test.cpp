#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "plugin_host.h"

using namespace plugintest;
using solvane::data::TimeStamp;

namespace {

class CameraConnection : public ::testing::Test {
protected:
    void SetUp() override { host = startHost(); }
    void TearDown() override { host->shutdown(); }

    void start(const std::string& identifier, const std::string& children = "") {
        host->loadModelText(cameraModel(identifier, children));
        host->realize();
    }

    std::uint64_t count(const char* event) const { return host->eventCount("camera", event); }
    TimeStamp time(const char* path, const char* attribute) const {
        return std::get<TimeStamp>(host->read(path, attribute));
    }

    // Unplugs the camera and waits until the library has taken it offline (it closes the
    // device on its way), so that the next operational run finds it offline.
    static void unplugAndWaitOffline() {
        const std::uint64_t closed = TARVEX2::Sim::CallCount("Device::Close", kMonoDeviceId);
        TARVEX2::Sim::Unplug(kMonoDeviceId);
        ASSERT_TRUE(solvane::host::Host::waitUntil(
            [&] { return TARVEX2::Sim::CallCount("Device::Close", kMonoDeviceId) > closed; }, kDeadline));
    }

    // Runs the operational stage until the worker has connected the camera once more and frames
    // come again. Frames alone do not show it: the library returns a replugged camera to service
    // by itself, and the worker disconnects it when it next looks.
    bool reconnects() {
        const std::uint64_t connectedBefore = count("connected");
        const TimeStamp since = std::chrono::system_clock::now();
        return solvane::host::Host::waitUntil(
            [&] {
                host->runOperational();
                return count("connected") > connectedBefore && host->readText("camera", "deviceState") == "true" &&
                       host->readText("camera/Frame", "error").empty() && time("camera/Frame", "updateTime") > since;
            },
            kDeadline);
    }

    std::unique_ptr<solvane::host::Host> host;
};

constexpr const char* kOffline = "NoAccessException: Device is offline!";
constexpr const char* kSoftwareTrigger =
    R"({"class": "Trigger", "name": "trigger", "config": {"selector": "FrameStart", "source": "Software"}})";

}  // namespace

TEST_F(CameraConnection, ConnectsOnTheWorkerAtPreOperational) {
    start(kMonoSerial);
    const TimeStamp before = std::chrono::system_clock::now();
    EXPECT_EQ(host->runPreOperational(), 0u);
    ASSERT_TRUE(host->waitForEventCount("camera", "connected", 1, kDeadline));
    EXPECT_EQ(host->readText("camera", "deviceState"), "true");
    EXPECT_EQ(host->readText("camera", "error"), "");
    EXPECT_GE(time("camera", "connectionTime"), before);
    EXPECT_EQ(host->readText("camera", "cameraID"), kMonoSerial);
    // Further runs find the worker busy or connected and request nothing.
    for (int i = 0; i < 3; ++i) host->runOperational();
    EXPECT_EQ(count("connected"), 1u);
    EXPECT_EQ(count("disconnected"), 0u);
}

TEST_F(CameraConnection, UnknownIdentifierPublishesTheLibraryErrorOnce) {
    start("99999999");
    host->runPreOperational();
    const std::string error = "NotConnectedException: No device with '99999999' found.";
    ASSERT_TRUE(host->waitForText("camera", "error", error, kDeadline));
    ASSERT_TRUE(host->waitForText("camera/Frame", "error", error, kDeadline));
    const auto cameraCommits = [&] { return host->element("camera")->makeReadHandle(attributeNamed(*host->element("camera"), "error"))->version(); };
    const std::uint64_t afterFirst = cameraCommits();
    const TimeStamp firstFrameUpdate = time("camera/Frame", "updateTime");
    // The next run starts a second attempt that fails the same way: the Frame sees it again,
    // the Camera's state does not change.
    ASSERT_TRUE(solvane::host::Host::waitUntil(
        [&] {
            host->runOperational();
            return time("camera/Frame", "updateTime") != firstFrameUpdate;
        },
        kDeadline));
    EXPECT_EQ(cameraCommits(), afterFirst);
    EXPECT_EQ(host->readText("camera", "deviceState"), "false");
    EXPECT_EQ(count("connected"), 0u);
    EXPECT_EQ(count("disconnected"), 0u);
}

TEST_F(CameraConnection, PostOperationalDisconnects) {
    start(kMonoSerial);
    host->runPreOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "connected", 1, kDeadline));
    const TimeStamp connectedAt = time("camera", "connectionTime");
    host->runPostOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "disconnected", 1, kDeadline));
    EXPECT_EQ(host->readText("camera", "deviceState"), "false");
    EXPECT_EQ(host->readText("camera", "error"), kNotConnected);
    EXPECT_GE(time("camera", "connectionTime"), connectedAt);
    EXPECT_EQ(host->readText("camera/Frame", "error"), kNotConnected);
}

// The post-operational stage may come while the worker still connects (a network camera takes
// seconds): the disconnect it asks for is kept and carried out once the connect has ended.
TEST_F(CameraConnection, PostOperationalDuringTheConnectDisconnects) {
    start(kMonoSerial);
    const TimeStamp since = std::chrono::system_clock::now();
    host->runPreOperational();
    host->runPostOperational();
    // The worker's disconnect publishes its text at the Frame, whether it had connected or not.
    ASSERT_TRUE(solvane::host::Host::waitUntil(
        [&] {
            return host->readText("camera/Frame", "error") == kNotConnected &&
                   time("camera/Frame", "updateTime") >= since;
        },
        kDeadline))
        << "deviceState " << host->readText("camera", "deviceState");
    EXPECT_EQ(host->readText("camera", "deviceState"), "false");
    EXPECT_FALSE(TARVEX2::Sim::GetStreamReport(kMonoDeviceId).grabbing);
    EXPECT_EQ(TARVEX2::Sim::CallCount("Device::Close", kMonoDeviceId),
              TARVEX2::Sim::CallCount("Device::Open", kMonoDeviceId));
}

TEST_F(CameraConnection, UnplugAndReplugEndsConnected) {
    start(kMonoSerial);
    host->runPreOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "connected", 1, kDeadline));
    ASSERT_TRUE(solvane::host::Host::waitUntil([&] { return host->readText("camera/Frame", "error").empty(); }, kDeadline));

    TARVEX2::Sim::Unplug(kMonoDeviceId);
    host->runOperational();
    TARVEX2::Sim::Replug(kMonoDeviceId);
    // After the replug, operational runs end with the camera connected and delivering frames again.
    ASSERT_TRUE(reconnects());
    EXPECT_EQ(host->readText("camera", "error"), "");
    EXPECT_EQ(count("connected"), 2u);
}

// With nothing written to the camera, an unplug is still seen at the next operational run: the
// worker disconnects with the library's text, and the camera connects again once it is back.
TEST_F(CameraConnection, UnplugIsPublishedAtTheNextRunAndReplugConnectsAgain) {
    start(kMonoSerial, R"({"class": "Setting", "name": "format", "config": {"feature": "PixelFormat"}})");
    host->runPreOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "connected", 1, kDeadline));
    ASSERT_TRUE(solvane::host::Host::waitUntil([&] { return host->readText("camera/Frame", "error").empty(); }, kDeadline));

    ASSERT_NO_FATAL_FAILURE(unplugAndWaitOffline());
    host->runOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "disconnected", 1, kDeadline));
    EXPECT_EQ(host->readText("camera", "deviceState"), "false");
    for (const char* path : {"camera", "camera/Frame", "camera/format"}) {
        EXPECT_EQ(host->readText(path, "error"), kOffline) << path;
    }
    EXPECT_EQ(host->readText("camera/Frame", "width"), "0");

    TARVEX2::Sim::Replug(kMonoDeviceId);
    ASSERT_TRUE(reconnects());
    EXPECT_EQ(host->readText("camera", "error"), "");
    EXPECT_EQ(host->readText("camera/format", "error"), "");
    EXPECT_EQ(count("connected"), 2u);
}

// The library's own return to online fails while another application holds the device: the
// camera is disconnected, and the reconnect task tries again until the device is free.
TEST_F(CameraConnection, DeviceBusyAtReplugIsRetriedUntilItConnects) {
    start(kMonoSerial);
    host->runPreOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "connected", 1, kDeadline));

    ASSERT_NO_FATAL_FAILURE(unplugAndWaitOffline());
    TARVEX2::Sim::SetOpenedByOther(kMonoDeviceId, true);
    const std::uint64_t opened = TARVEX2::Sim::CallCount("Device::Open", kMonoDeviceId);
    TARVEX2::Sim::Replug(kMonoDeviceId);
    ASSERT_TRUE(solvane::host::Host::waitUntil(
        [&] { return TARVEX2::Sim::CallCount("Device::Open", kMonoDeviceId) > opened; }, kDeadline));

    host->runOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "disconnected", 1, kDeadline));
    EXPECT_EQ(host->readText("camera", "error"), kOffline);
    // Attempts while the device is busy fail with their own text and leave the camera disconnected.
    ASSERT_TRUE(solvane::host::Host::waitUntil(
        [&] {
            host->runOperational();
            return host->readText("camera", "error") != kOffline;
        },
        kDeadline));
    EXPECT_EQ(host->readText("camera", "deviceState"), "false");

    TARVEX2::Sim::SetOpenedByOther(kMonoDeviceId, false);
    ASSERT_TRUE(reconnects());
    EXPECT_EQ(count("connected"), 2u);
    EXPECT_EQ(count("disconnected"), 1u);
}

// The camera loses power and is back, with its settings at their defaults, before the worker
// looks: the library has returned it to service by itself. The worker still handles it as a lost
// connection, so the trigger is set up again and frames come on triggers only. Nothing but the
// test's own runs and writes wakes the worker here, so it first looks after the return.
TEST_F(CameraConnection, PowerLossBetweenLooksReconnectsAndSetsUpTheTriggerAgain) {
    start(kMonoSerial, kSoftwareTrigger);
    // Fired by the wake-up that ends the connect sequence; no later wake-up is pending then.
    ASSERT_FALSE(host->write("camera/trigger", true));
    host->runPreOperational();
    ASSERT_TRUE(host->waitForEventCount("camera/trigger", "triggered", 1, kDeadline));
    ASSERT_TRUE(host->waitForEventCount("camera/Frame", "frameReady", 1, kDeadline));

    ASSERT_NO_FATAL_FAILURE(unplugAndWaitOffline());
    TARVEX2::Sim::SetNodeValue(kMonoDeviceId, "TriggerMode", "Off");
    TARVEX2::Sim::Replug(kMonoDeviceId);
    // Back in service untriggered: images come without a trigger until the worker looks.
    ASSERT_TRUE(host->waitForEventCount("camera/Frame", "frameReady", 2, kDeadline));
    EXPECT_EQ(count("disconnected"), 0u);

    host->runOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "disconnected", 1, kDeadline))
        << "deviceState " << host->readText("camera", "deviceState") << ", images "
        << host->eventCount("camera/Frame", "frameReady") << ", triggers "
        << host->eventCount("camera/trigger", "triggered");
    EXPECT_EQ(host->readText("camera", "deviceState"), "false");
    EXPECT_EQ(host->readText("camera", "error"), kOffline);
    ASSERT_TRUE(solvane::host::Host::waitUntil(
        [&] {
            host->runOperational();
            return count("connected") == 2;
        },
        kDeadline));
    EXPECT_EQ(host->readText("camera", "deviceState"), "true");
    EXPECT_EQ(host->readText("camera", "error"), "");
    EXPECT_EQ(count("disconnected"), 1u);
    // The frame-start trigger is on again, so the camera takes images on triggers only.
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(kMonoDeviceId, "TriggerSelector"), "FrameStart");
    EXPECT_EQ(TARVEX2::Sim::GetNodeValue(kMonoDeviceId, "TriggerMode"), "On");
    const std::uint64_t frames = host->eventCount("camera/Frame", "frameReady");
    ASSERT_FALSE(host->write("camera/trigger", true));
    EXPECT_TRUE(host->waitForEventCount("camera/trigger", "triggered", 2, kDeadline));
    EXPECT_TRUE(host->waitForEventCount("camera/Frame", "frameReady", frames + 1, kDeadline));
}

// A stage left before it was entered does not wrap the user count around: the next
// pre-operational stage still connects.
TEST_F(CameraConnection, PostOperationalBeforeAnyUserKeepsTheCountAtZero) {
    start(kMonoSerial);
    host->runPostOperational();
    host->runPreOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "connected", 1, kDeadline));
    EXPECT_EQ(host->readText("camera", "deviceState"), "true");
}

// A value written while the camera is not connected is applied as soon as the connect sequence
// has completed, without waiting for an unrelated later write.
TEST_F(CameraConnection, WriteWhileDisconnectedIsAppliedAfterConnect) {
    start(kMonoSerial, kSoftwareTrigger);
    ASSERT_FALSE(host->write("camera/trigger", true));
    host->runPreOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "connected", 1, kDeadline));
    EXPECT_TRUE(host->waitForEventCount("camera/trigger", "triggered", 1, kDeadline));
    EXPECT_EQ(host->eventCount("camera/trigger", "triggerFailed"), 0u);
}

// The README's example model: one Camera on the default world, connected once the host runs
// the pre-operational stage.
TEST_F(CameraConnection, ExampleModelConnects) {
    host->loadModel(KESTROVAN_EXAMPLE_MODEL);
    host->realize();
    host->runPreOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "connected", 1, kDeadline));
    EXPECT_EQ(host->readText("camera", "cameraID"), kMonoSerial);
    EXPECT_TRUE(host->waitForEventCount("camera/Frame", "frameReady", 1, kDeadline));
}
