// Update mode switches of the camera connector (used by firmware updates).

#include <gtest/gtest.h>

#include <string>

#include "camera/CamData.h"
#include "camera/CameraConnector.h"
#include "camera/camera_test_world.h"
#include "camera/internal/probed_cam.h"
#include "vireon/CamInfo.h"
#include "vireon/vireon.h"

using namespace Vireon;
namespace Sim = TARVEX2::Sim;

using camtest::ProbedCam;

namespace {

class UpdateModeTest : public ::testing::Test {
protected:
    camtest::World world;
    // Members initialise in declaration order, so the simulated camera with serial S1 exists
    // before `cam` is built and SetUp connects to it.
    std::string id = world.AddCamera("S1");
    ProbedCam cam;

    void SetUp() override { cam.Connect("S1"); }

    // Takes a plain function pointer, so only captureless lambdas fit; the text returned is what
    // camtest::FailureOf reports for the call on `cam`.
    std::string FailureOf(void (*operation)(Cam&)) {
        return camtest::FailureOf([&] { operation(cam); });
    }
};

TEST_F(UpdateModeTest, LeavingUpdateModeStreamsAgain) {
    cam.Connector().EnableUpdateMode();
    cam.Connector().EnableUpdateMode();  // a second switch does nothing
    EXPECT_TRUE(cam.IsUpdateMode());
    EXPECT_FALSE(cam.IsStreaming());
    EXPECT_EQ(FailureOf([](Cam& c) { c.GetImage(0); }), "NoAccessException: Device is in update mode!");
    // The camera's information still answers while in update mode.
    EXPECT_STREQ(cam.GetInfo().GetSerialNumber().c_str(), "S1");

    cam.Connector().DisableUpdateMode();
    EXPECT_FALSE(cam.IsUpdateMode());
    EXPECT_TRUE(cam.IsOnline());
    EXPECT_TRUE(cam.IsStreaming());
    // Waits up to 5000 ms, so a restarted stream has time to deliver a frame.
    EXPECT_FALSE(cam.GetImage(5000).IsEmpty());
}

// A device that cannot be brought back leaves the camera offline, never online
// without a device; the plugged device's failure is raised.
TEST_F(UpdateModeTest, DeviceLostDuringUpdateLeavesTheCameraOffline) {
    cam.Connector().EnableUpdateMode();
    // Exactly one call fails, which is enough to make the reopen inside DisableUpdateMode fail.
    Sim::FailCall("Device::GetRemoteNodeList", 1);
    EXPECT_EQ(camtest::FailureOf([&] { cam.Connector().DisableUpdateMode(); }),
              "NoAccessException: Device could not be opened again!");
    // Cleared before the checks below, so later calls and the second camera meet no armed fault.
    Sim::ClearFaults();
    EXPECT_FALSE(cam.IsUpdateMode());
    EXPECT_TRUE(cam.IsConnected());
    EXPECT_FALSE(cam.IsOnline());
    EXPECT_FALSE(cam.IsStreaming());
    EXPECT_EQ(FailureOf([](Cam& c) { c.GetImage(0); }), "NoAccessException: Device is offline!");
    EXPECT_EQ(FailureOf([](Cam& c) { c.WriteFeatureStack(FeatureStack().Add("Width", 32)); }),
              "NoAccessException: Device is offline!");
    cam.Disconnect();
    // A fresh object connecting and streaming shows the failed reopen left the device usable.
    Cam other;
    other.Connect("S1");
    EXPECT_TRUE(other.IsStreaming());
}

}  // namespace
