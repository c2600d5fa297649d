/*
 * Drives the pixel-format and exposure-time handlers directly, the way the camera worker does,
 * against a simulated camera connected in SetUp. The fixture's members are built in declaration
 * order: the world before the device it adds, the Camera before its worker, and the worker before
 * the handlers that take its link. Tests cover coalesced writes, an empty mailbox, a read of a
 * code without a name, a lost connection, the access check, and a Setting that never loaded its
 * configuration.
 */
#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include <solvane/skill/ElementFactory.h>

#include "camera/camera_test_world.h"
#include "plugin/Camera.h"
#include "plugin/Registration.h"
#include "plugin/Setting.h"
#include "plugin/SettingHandler.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace solvane::plugins::kestrovan {
namespace {

// The device-gone check passed to applyPendingWrite, which always reports the device as present.
const DeviceGoneCheck kDeviceThere = [] { return false; };

// The handlers driven as the worker drives them, on a connected simulated camera.
class SettingHandlerTest : public ::testing::Test {
protected:
    camtest::World world;
    std::string deviceId = world.AddCamera("SH000001");
    Vireon::Cam cam;
    skill::ElementFactory factory;
    std::shared_ptr<Camera> camera = factory.make<Camera>(std::make_shared<const Camera::Siblings>());
    CameraWorker worker{*camera};
    PixelFormatSettingHandler format{worker.link()};
    ExposureTimeSettingHandler exposure{worker.link()};

    // The camera is connected before the handlers are realized, and each test then calls read or
    // applyPendingWrite with cam.f().
    void SetUp() override {
        cam.Connect("SH000001");
        format.realize();
        exposure.realize();
    }

    static TimePoint Now() { return std::chrono::system_clock::now(); }
    std::string CameraFormat() { return TARVEX2::Sim::GetNodeValue(deviceId, "PixelFormat"); }
};

TEST_F(SettingHandlerTest, OnlyTheNewestOfTwoTextsIsWritten) {
    format.handleWrite("Mono12");
    format.handleWrite("Mono16");
    // The SetInt count is taken after both writes and before applying them. Exactly one more call
    // then proves that only the newest name was written, as its code.
    const std::uint64_t writes = TARVEX2::Sim::CallCount("Node::SetInt", "PixelFormat");
    EXPECT_TRUE(format.applyPendingWrite(Now(), cam.f(), kDeviceThere));
    EXPECT_EQ(CameraFormat(), "Mono16");
    EXPECT_EQ(TARVEX2::Sim::CallCount("Node::SetInt", "PixelFormat"), writes + 1);
    EXPECT_EQ(format.writeState().current()->writeError, "");
}

TEST_F(SettingHandlerTest, NothingPendingWritesAndPublishesNothing) {
    EXPECT_FALSE(format.applyPendingWrite(Now(), cam.f(), kDeviceThere));
    EXPECT_FALSE(exposure.applyPendingWrite(Now(), cam.f(), kDeviceThere));
    // A writeTime still at TimePoint::min() shows that nothing was published.
    EXPECT_EQ(format.writeState().current()->writeTime, TimePoint::min());
    EXPECT_EQ(exposure.writeState().current()->writeTime, TimePoint::min());
}

TEST_F(SettingHandlerTest, TheNaNThatMeansNoneIsStillAWrite) {
    // This bit pattern is passed as an ordinary double, and it must still be applied and given a
    // write time.
    exposure.handleWrite(std::bit_cast<double>(std::uint64_t{0xFFF7256E798672C1}));
    EXPECT_TRUE(exposure.applyPendingWrite(Now(), cam.f(), kDeviceThere));
    EXPECT_NE(exposure.writeState().current()->writeTime, TimePoint::min());
}

TEST_F(SettingHandlerTest, ReadsPublishValueOrTheMissingName) {
    exposure.read(Now(), cam.f());
    EXPECT_EQ(exposure.readState().current()->value, cam.f().ExposureTime.Get());
    EXPECT_EQ(exposure.readState().current()->error, "");

    format.read(Now(), cam.f());
    EXPECT_EQ(format.readState().current()->value, "Mono8");

    // A code that the naming convention does not give a name (identifier 0x00CA).
    TARVEX2::Sim::NodeSpec weird;
    weird.name = "PixelFormat";
    weird.type = "IEnumeration";
    // The entry's code 0x010800CA is 17301706 in decimal, the number the read error shows; the
    // value is published empty alongside the error.
    weird.entries = {{"Mono8", 0x01080001}, {"Weird", 0x010800CA}};
    weird.value = "Weird";
    TARVEX2::Sim::AddNode(deviceId, weird);
    format.read(Now(), cam.f());
    EXPECT_EQ(format.readState().current()->error, "not supported GenICam pixel format code 17301706");
    EXPECT_EQ(format.readState().current()->value, "");
}

TEST_F(SettingHandlerTest, LostConnectionIsPublishedAndRaisedOn) {
    format.handleWrite("Mono10");
    cam.Disconnect();
    // The read publishes the library's class and text as its error before the exception leaves it,
    // and the pending write does the same in writeError.
    EXPECT_THROW(format.read(Now(), cam.f()), Vireon::NotConnectedException);
    EXPECT_EQ(format.readState().current()->error, "NotConnectedException: No device connected!");
    EXPECT_THROW(format.applyPendingWrite(Now(), cam.f(), kDeviceThere), Vireon::NotConnectedException);
    EXPECT_EQ(format.writeState().current()->writeError, "NotConnectedException: No device connected!");
}

TEST_F(SettingHandlerTest, AccessCheckNamesTheFeature) {
    EXPECT_NO_THROW(exposure.checkAccess(cam.f()));
    // Once ExposureTime is read-only, checkAccess raises a runtime_error that names the feature.
    TARVEX2::Sim::SetNodeAccessMode(deviceId, "ExposureTime", "RO");
    try {
        exposure.checkAccess(cam.f());
        FAIL() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "camera feature ExposureTime must be readable and writable");
    }
}

TEST_F(SettingHandlerTest, SettingWithoutConfigurationAnswersWithErrors) {
    // The Setting is made without loading a configuration. Both handles report invalid_argument,
    // each other call raises a logic_error naming the member or the action, and directions() still
    // answers kReadWrite.
    const std::shared_ptr<Setting> setting = factory.make<Setting>(*camera, worker);
    const std::error_code invalid = std::make_error_code(std::errc::invalid_argument);
    EXPECT_EQ(setting->makeReadHandle(kStringValueAttribute)->error(), invalid);
    EXPECT_EQ(setting->makeWriteHandle(kStringValueAttribute)->error(), invalid);

    const std::string prefix = "internal error: solvane::plugins::kestrovan::Setting";
    const std::string suffix = " before configuration has been loaded";
    // Any exception other than logic_error propagates out of the test. A call that returns
    // normally is recorded as a failure without stopping the checks that follow.
    const auto expectLogicError = [](auto call, const std::string& message) {
        try {
            call();
            ADD_FAILURE() << "nothing raised for " << message;
        } catch (const std::logic_error& error) {
            EXPECT_EQ(error.what(), message);
        }
    };
    expectLogicError([&] { (void)setting->dataType(); }, prefix + "::dataType() called" + suffix);
    expectLogicError([&] { setting->realize(); }, prefix + "::realize() called" + suffix);
    expectLogicError([&] { setting->forEachAttribute([](const auto&) { return false; }); },
                     prefix + "::forEachAttribute() called" + suffix);
    expectLogicError([&] { setting->read(Now(), cam.f()); }, prefix + " is read" + suffix);
    expectLogicError([&] { setting->applyPendingWrite(Now(), cam.f(), kDeviceThere); }, prefix + " is written" + suffix);
    expectLogicError([&] { setting->checkAccess(cam.f()); }, prefix + " is written" + suffix);
    expectLogicError([&] { setting->publishError(Now(), "x"); }, prefix + " is written" + suffix);
    EXPECT_EQ(setting->directions(), data::kReadWrite);
}

}  // namespace
}  // namespace solvane::plugins::kestrovan
