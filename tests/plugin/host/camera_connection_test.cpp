#include <gtest/gtest.h>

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

    std::unique_ptr<solvane::host::Host> host;
};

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

TEST_F(CameraConnection, UnplugAndReplugEndsConnected) {
    start(kMonoSerial);
    host->runPreOperational();
    ASSERT_TRUE(host->waitForEventCount("camera", "connected", 1, kDeadline));
    ASSERT_TRUE(solvane::host::Host::waitUntil([&] { return host->readText("camera/Frame", "error").empty(); }, kDeadline));

    TARVEX2::Sim::Unplug(kMonoDeviceId);
    host->runOperational();
    TARVEX2::Sim::Replug(kMonoDeviceId);
    // After the replug, operational runs end with the camera connected and delivering frames again.
    const TimeStamp replugged = std::chrono::system_clock::now();
    ASSERT_TRUE(solvane::host::Host::waitUntil(
        [&] {
            host->runOperational();
            return host->readText("camera", "deviceState") == "true" && time("camera/Frame", "updateTime") > replugged;
        },
        kDeadline));
    EXPECT_EQ(host->readText("camera", "error"), "");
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
    start(kMonoSerial, R"({"class": "Trigger", "name": "trigger", "config": {"selector": "FrameStart", "source": "Software"}})");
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
