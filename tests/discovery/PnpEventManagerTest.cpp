/*
 * Checks the plug-and-play watcher that a CTarvex2Loader owns, against a simulated world with two
 * cameras on a U3V interface and one on an interface of a second producer. Each test unplugs or
 * replugs cameras. It then reads the resulting events in one of two places: from the loader's
 * event repeater, which is what the camera list would see, or from the watcher's own per-device
 * store through GetEvent. SetUp enumerates the world once before any test acts. Tests that add a
 * camera connector remove it again by its device id.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SimWorld.h"
#include "WaitFor.h"
#include "camera/CameraConnector.h"
#include "core/ZylEventRepeater.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/PnpEventManager.h"

namespace discovery_test {
namespace {

// Wait bound for NextRepeated, so a missing event shows up as a failed ASSERT_TRUE instead of a
// test that hangs.
constexpr std::uint32_t kEventWait = 10000;

class PnpEventManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        makerHub = SimWorld::Interface(SimWorld::Producer("U3V"));
        first = SimWorld::UsbCamera(makerHub, "1");
        second = SimWorld::UsbCamera(makerHub, "2");
        foreignHub = SimWorld::Interface(SimWorld::Producer("CXP", "Other"));
        foreign = SimWorld::UsbCamera(foreignHub, "3");
        loader->UpdateDeviceList("");
    }

    PnpEventManager& Watcher() { return *loader->GetPnpEventManager(); }

    // The next event the camera list would see.
    std::shared_ptr<EventInternal> NextRepeated() { return loader->GetEventRepeater()->GetEvent(kEventWait); }

    // Declared before loader, so it is built first and destroyed last. The loader's destructor,
    // which the last test counts calls from, still runs against a live simulated world.
    SimWorld world;
    std::string makerHub, foreignHub, first, second, foreign;
    std::unique_ptr<CTarvex2Loader> loader = std::make_unique<CTarvex2Loader>();
};

TEST_F(PnpEventManagerTest, RaisesAddedAndRemovedUnderTheDeviceId) {
    Sim::Unplug(first);
    auto removed = NextRepeated();
    ASSERT_TRUE(removed);
    EXPECT_EQ(std::string(removed->GetName().c_str()), "DeviceRemoved");
    EXPECT_EQ(removed->GetId(), 0x100000FFu);
    EXPECT_EQ(std::string(removed->GetCameraId().c_str()), first);

    Sim::Replug(first);
    auto added = NextRepeated();
    ASSERT_TRUE(added);
    EXPECT_EQ(std::string(added->GetName().c_str()), "DeviceAdded");
    EXPECT_EQ(added->GetId(), 0x10000ADDu);

    // The watcher keeps its own copies under the device id for the camera of that device.
    auto own = Watcher().GetEvent(first, 0);
    ASSERT_TRUE(own);
    EXPECT_EQ(std::string(own->GetName().c_str()), "DeviceRemoved");
}

TEST_F(PnpEventManagerTest, WatchesEachMakerInterfaceOnce) {
    // Enumerating again and adding the maker interface by hand leaves the registration count at 1,
    // so a watched interface is never registered twice. The foreign interface is never registered
    // at all.
    loader->UpdateDeviceList("");
    TARVEX2::Interface* hub = Sim::FindDevice(first)->GetParent();
    Watcher().AddInterface(hub);
    EXPECT_EQ(Sim::CallCount("Interface::RegisterPnPEvent", makerHub), 1u);
    EXPECT_EQ(Sim::CallCount("Interface::RegisterPnPEvent", foreignHub), 0u);
}

TEST_F(PnpEventManagerTest, AddCameraDropsOnlyItsOwnQueuedEvents) {
    Sim::Unplug(first);
    Sim::Unplug(second);
    ASSERT_TRUE(NextRepeated());
    ASSERT_TRUE(NextRepeated());

    auto camera = std::make_shared<CameraConnector>();
    camera->device = Sim::FindDevice(first);
    camera->deviceId = first;
    Watcher().AddCamera(camera);
    Watcher().RemoveCamera(first);

    EXPECT_FALSE(Watcher().GetEvent(first, 0));
    auto other = Watcher().GetEvent(second, 0);
    ASSERT_TRUE(other);
    EXPECT_EQ(std::string(other->GetName().c_str()), "DeviceRemoved");
}

TEST_F(PnpEventManagerTest, AFailedSwitchIsReportedAsInaccessible) {
    auto camera = std::make_shared<CameraConnector>();
    camera->device = Sim::FindDevice(first);
    camera->deviceId = first;
    Watcher().AddCamera(camera);
    // Makes the next PnPEvent::GetPnPType call fail once, so the watcher cannot tell what kind of
    // event the unplug raised.
    Sim::FailCall("PnPEvent::GetPnPType", 1);
    Sim::Unplug(first);
    auto event = NextRepeated();
    ASSERT_TRUE(event);
    EXPECT_EQ(std::string(event->GetName().c_str()), "DeviceInAccessible");
    EXPECT_EQ(event->GetId(), 0x1ACE5B7Eu);
    EXPECT_EQ(std::string(event->GetCameraId().c_str()), first);
    Watcher().RemoveCamera(first);
}

TEST_F(PnpEventManagerTest, DestroyingTheLoaderUnregistersEveryWatchedInterface) {
    loader.reset();
    EXPECT_EQ(Sim::CallCount("Interface::UnregisterPnPEvent", makerHub), 1u);
}

}  // namespace
}  // namespace discovery_test
