/*
 * Runs the typed feature wrappers against the simulated transport layer. For each test the fixture
 * builds a fresh world with one producer, one interface and two devices, with serials TYPED1 and
 * TYPED2, the second of kind bayer. Tests connect the fixture's camera by serial, act through
 * camera.f(), and check the device side with Sim::GetNodeValue. Each write is therefore confirmed
 * at the node, not only through a read-back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tarvex2/sim.h"
#include "vireon/Cam.h"
#include "vireon/FeatureAccess.h"
#include "vireon/ZylException.h"

namespace {

namespace Sim = TARVEX2::Sim;
using namespace Vireon;

std::string Description(const ZylException& e) { return e.GetDescription(); }

class SimulatedCameras : public testing::Test {
protected:
    SimulatedCameras() {
        Sim::ResetWorld();
        const auto producer = Sim::AddProducer(Sim::ProducerSpec{});
        const auto interfaceId = Sim::AddInterface(producer, Sim::InterfaceSpec{});
        Sim::DeviceSpec mono;
        mono.serial = "TYPED1";
        monoId = Sim::AddDevice(interfaceId, mono);
        Sim::DeviceSpec bayer;
        bayer.serial = "TYPED2";
        bayer.kind = "bayer";
        bayerId = Sim::AddDevice(interfaceId, bayer);
    }
    // The destructor body runs before the camera member is destroyed. The camera is therefore
    // disconnected while the simulated devices still exist, and the world is then emptied for the
    // next test.
    ~SimulatedCameras() override {
        camera.Disconnect();
        Sim::ResetWorld();
    }

    std::string monoId;
    std::string bayerId;
    Cam camera;
};

// A read on an unconnected camera raises, whereas IsReadable absorbs the failure and answers
// false. f() hands back the same table object on each call.
TEST_F(SimulatedCameras, AnUnconnectedCameraRaisesAndAnswersFalse) {
    try {
        camera.f().PixelFormat.Get();
        FAIL();
    } catch (const NotConnectedException& e) {
        EXPECT_EQ(Description(e), "NotConnectedException: No device connected!");
    }
    EXPECT_FALSE(camera.f().PixelFormat.IsReadable());
    EXPECT_EQ(&camera.f(), &camera.f());
}

TEST_F(SimulatedCameras, WrappersRoundTripThroughTheCamera) {
    camera.Connect("TYPED1");
    struct RoundTrip {
        const char* feature;
        const char* entry;
        std::function<void(FeatureAccess&)> set;
        std::function<bool(FeatureAccess&)> readsBack;
    };
    // Each row names the node and the entry text the device must then hold. The two PixelFormat
    // rows go to Mono16 and then to Mono8, so each write changes the value from the one before.
    // The second row uses assignment and conversion instead of Set and Get.
    const std::vector<RoundTrip> trips = {
        {"PixelFormat", "Mono16", [](FeatureAccess& f) { f.PixelFormat.Set(PixelFormat::Mono16); },
         [](FeatureAccess& f) { return f.PixelFormat.Get() == PixelFormat::Mono16; }},
        {"PixelFormat", "Mono8", [](FeatureAccess& f) { f.PixelFormat = PixelFormat::Mono8; },
         [](FeatureAccess& f) { return static_cast<PixelFormat>(f.PixelFormat) == PixelFormat::Mono8; }},
        {"TriggerSelector", "FrameEnd", [](FeatureAccess& f) { f.TriggerSelector.Set(TriggerSelector::FrameEnd); },
         [](FeatureAccess& f) { return f.TriggerSelector.Get() == TriggerSelector::FrameEnd; }},
        {"TriggerSource", "Line1", [](FeatureAccess& f) { f.TriggerSource.Set(TriggerSource::Line1); },
         [](FeatureAccess& f) { return f.TriggerSource.Get() == TriggerSource::Line1; }},
        {"TriggerMode", "On", [](FeatureAccess& f) { f.TriggerMode.Set(TriggerMode::On); },
         [](FeatureAccess& f) { return f.TriggerMode.Get() == TriggerMode::On; }},
        {"ExposureAuto", "Continuous", [](FeatureAccess& f) { f.ExposureAuto.Set(ExposureAuto::Continuous); },
         [](FeatureAccess& f) { return f.ExposureAuto.Get() == ExposureAuto::Continuous; }},
        {"AcquisitionMode", "SingleFrame",
         [](FeatureAccess& f) { f.AcquisitionMode.Set(AcquisitionMode::SingleFrame); },
         [](FeatureAccess& f) { return f.AcquisitionMode.Get() == AcquisitionMode::SingleFrame; }},
    };
    for (const auto& trip : trips) {
        trip.set(camera.f());
        EXPECT_EQ(Sim::GetNodeValue(monoId, trip.feature), trip.entry);
        EXPECT_TRUE(trip.readsBack(camera.f())) << trip.feature << " " << trip.entry;
    }
}

// The device's enumeration holds the entry "Auto", which the typed enumeration has no value for.
// Reading it raises FeatureAccessException naming both the value and the feature. Writing a value
// the enumeration does list still succeeds and reads back.
TEST_F(SimulatedCameras, AnEntryTheEnumerationLacksIsReported) {
    Sim::NodeSpec fan;  // a newer camera offers an entry the enumeration does not list
    fan.name = "hlFanControlMode";
    fan.type = "IEnumeration";
    fan.entries = {{"Auto", 2}, {"ConstantSpeed", 0}, {"Off", 1}};
    fan.value = "Auto";
    Sim::AddNode(monoId, fan);
    camera.Connect("TYPED1");
    try {
        camera.f().hlFanControlMode.Get();
        FAIL();
    } catch (const FeatureAccessException& e) {
        EXPECT_EQ(Description(e), "FeatureAccessException: Value 'Auto' has no match in enum 'hlFanControlMode'.");
    }
    camera.f().hlFanControlMode.Set(hlFanControlMode::Off);
    EXPECT_EQ(Sim::GetNodeValue(monoId, "hlFanControlMode"), "Off");
    EXPECT_EQ(camera.f().hlFanControlMode.Get(), hlFanControlMode::Off);
}

// Line0 is set first so the node holds a known value, and the refused write must leave it there.
// Only the prefix of the description is compared: rfind at position 0 returns 0 only when the
// description starts with the given text.
TEST_F(SimulatedCameras, AValueOutsideTheEnumerationIsRefusedAndChangesNothing) {
    camera.Connect("TYPED1");
    camera.f().TriggerSource.Set(TriggerSource::Line0);
    try {
        camera.f().TriggerSource.Set(static_cast<TriggerSource>(41));
        FAIL();
    } catch (const FeatureAccessException& e) {
        EXPECT_EQ(Description(e).rfind("FeatureAccessException: SetString with  not possible!", 0), 0u)
            << Description(e);
    }
    EXPECT_EQ(Sim::GetNodeValue(monoId, "TriggerSource"), "Line0");
}

// The copy gets its own table, but both tables act on the one connected device, so a write through
// the copy is read back through the original.
TEST_F(SimulatedCameras, ACopiedCameraHasItsOwnTableOnTheSameDevice) {
    camera.Connect("TYPED1");
    Cam copy(camera);
    EXPECT_NE(&copy.f(), &camera.f());
    copy.f().TriggerMode = TriggerMode::On;
    EXPECT_EQ(camera.f().TriggerMode.Get(), TriggerMode::On);
}

// A reference to the table taken before connecting stays valid across a disconnect and a
// reconnect. It always reads the device currently connected: Mono8 on the mono device, BayerRG8 on
// the bayer one, and NotConnectedException in between.
TEST_F(SimulatedCameras, TheTableFollowsTheCameraToAnotherDevice) {
    FeatureAccess& table = camera.f();
    camera.Connect("TYPED1");
    EXPECT_EQ(table.PixelFormat.Get(), PixelFormat::Mono8);
    camera.Disconnect();
    EXPECT_THROW(table.PixelFormat.Get(), NotConnectedException);
    camera.Connect("TYPED2");
    EXPECT_EQ(&camera.f(), &table);
    EXPECT_EQ(table.PixelFormat.Get(), PixelFormat::BayerRG8);
}

}  // namespace
