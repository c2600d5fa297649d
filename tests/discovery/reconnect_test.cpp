#include <gtest/gtest.h>

#include <string>

#include "sim_world.h"
#include "wait_for.h"
#include "vireon/Cam.h"
#include "vireon/CamInfoList.h"

namespace discovery_test {
namespace {

// A connected camera that goes offline finds its device again although the rescans in between
// (another camera's connect, a camera-list refresh) did not scan, or did not see, its device.
TEST(ReconnectTest, AnOfflineCameraComesBackAfterNarrowedRescans) {
    SimWorld world;
    const std::string usbDevice = SimWorld::UsbCamera(SimWorld::Interface(SimWorld::Producer("U3V")), "1");
    const std::string gevPort = SimWorld::Interface(SimWorld::Producer("GEV"), "", {{"192.168.1.1", "255.255.255.0"}});
    SimWorld::GevCamera(gevPort, "2", "192.168.1.2", "00:00:00:00:00:02");
    SimWorld::GevCamera(gevPort, "3", "192.168.1.3", "00:00:00:00:00:03");

    Vireon::Cam usbCamera;
    usbCamera.Connect("U3V");
    Vireon::Cam gevCamera;
    gevCamera.Connect("GEV");  // a rescan of the GEV producer only

    Sim::Unplug(usbDevice);
    ASSERT_TRUE(WaitFor([&] { return !usbCamera.IsOnline(); }));
    Vireon::CamInfoList::Get().Refresh();  // a full rescan that cannot see the device
    Vireon::Cam secondGevCamera;
    secondGevCamera.Connect("GEV");

    Sim::Replug(usbDevice);
    EXPECT_TRUE(WaitFor([&] { return usbCamera.IsOnline(); }));
    EXPECT_EQ(usbCamera.GetOfflineCount(), 1u);
    usbCamera.Disconnect();
    gevCamera.Disconnect();
    secondGevCamera.Disconnect();
    Vireon::CamInfoList::Get().Cleanup();
}

}  // namespace
}  // namespace discovery_test
