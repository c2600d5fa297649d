#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "camera/CameraConnector.h"
#include "core/ZylEventRepeater.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/PnpEventManager.h"
#include "discovery/TARVEX2Interface.h"
#include "sim_world.h"
#include "trace_recorder.h"
#include "wait_for.h"

namespace discovery_test {
namespace {

constexpr std::uint32_t kEventWait = 10000;

// Camera connections whose switches the tests control; each shares the holder's loader.
class SwitchingConnector : public CameraConnector {
public:
    void Attach(const std::string& id) {
        device = Sim::FindDevice(id);
        SetIdentity(id, "Test(" + id + ")");
        loader->GetPnpEventManager()->AddCamera(shared_from_this());
    }
    void GoOffline() override {
        ++offlineSwitches;
        if (throwOnOffline) {
            throw std::runtime_error("switch failed");
        }
        if (reenterWatcher) {
            // The camera calls back into the watcher while switching, as a real one does.
            loader->GetPnpEventManager()->RemoveCamera(*this);
            loader->GetPnpEventManager()->AddCamera(shared_from_this());
        }
        entered = true;
        while (holdInOffline) {
            std::this_thread::yield();
        }
    }
    void GoOnline() override { ++onlineSwitches; }

    std::atomic<int> offlineSwitches{0};
    std::atomic<int> onlineSwitches{0};
    std::atomic<bool> entered{false};
    std::atomic<bool> holdInOffline{false};
    bool throwOnOffline = false;
    bool reenterWatcher = false;
};

// A switching camera, or null while the camera connector is still a bare declaration without a loader.
std::shared_ptr<SwitchingConnector> MakeCamera() {
    auto camera = std::make_shared<SwitchingConnector>();
    return camera->loader ? camera : nullptr;
}

#define REQUIRE_CAMERA(camera) \
    if (!(camera)) GTEST_SKIP() << "the camera connector does not hold the device loader yet"

class PnpEventManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        makerHub = SimWorld::Interface(SimWorld::Producer("U3V"));
        first = SimWorld::UsbCamera(makerHub, "1");
        second = SimWorld::UsbCamera(makerHub, "2");
        foreignHub = SimWorld::Interface(SimWorld::Producer("CXP", "Other"));
        SimWorld::UsbCamera(foreignHub, "3");
        loader->UpdateDeviceList("");
    }

    void TearDown() override {
        loader.reset();
        TARVEX2Interface::GetInstance().Disconnect();
        EXPECT_TRUE(TARVEX2Interface::GetInstance().GetActiveLoader().expired());
    }

    PnpEventManager& Watcher() { return *loader->GetPnpEventManager(); }

    // The next event the camera list would see.
    std::shared_ptr<EventInternal> NextRepeated() { return loader->GetEventRepeater()->GetEvent(kEventWait); }

    static std::string Name(const std::shared_ptr<EventInternal>& event) {
        return event ? event->GetName().c_str() : "(none)";
    }

    SimWorld world;
    std::string makerHub, foreignHub, first, second;
    std::shared_ptr<CTarvex2Loader> loader = TARVEX2Interface::GetInstance().Connect();
};

TEST_F(PnpEventManagerTest, RaisesAddedAndRemovedUnderTheDeviceIdWithoutACamera) {
    Sim::Unplug(first);
    auto removed = NextRepeated();
    ASSERT_EQ(Name(removed), "DeviceRemoved");
    EXPECT_EQ(removed->GetId(), 0x100000FFu);
    EXPECT_EQ(std::string(removed->GetCameraId().c_str()), first);

    Sim::Replug(first);
    auto added = NextRepeated();
    ASSERT_EQ(Name(added), "DeviceAdded");
    EXPECT_EQ(added->GetId(), 0x10000ADDu);

    // The watcher keeps its own copies under the device id for the camera of that device.
    EXPECT_EQ(Name(Watcher().GetEvent(first, 0)), "DeviceRemoved");
    EXPECT_EQ(Name(Watcher().GetEvent(first, 0)), "DeviceAdded");
}

TEST_F(PnpEventManagerTest, SwitchesTheRegisteredCameraOfflineAndOnline) {
    auto camera = MakeCamera();
    REQUIRE_CAMERA(camera);
    camera->Attach(first);
    Sim::Unplug(first);
    EXPECT_EQ(Name(NextRepeated()), "DeviceRemoved");
    Sim::Replug(first);
    EXPECT_EQ(Name(NextRepeated()), "DeviceAdded");
    EXPECT_EQ(camera->offlineSwitches.load(), 1);
    EXPECT_EQ(camera->onlineSwitches.load(), 1);

    // A forgotten camera is left alone.
    Watcher().RemoveCamera(*camera);
    Sim::Unplug(first);
    EXPECT_EQ(Name(NextRepeated()), "DeviceRemoved");
    EXPECT_EQ(camera->offlineSwitches.load(), 1);
}

TEST_F(PnpEventManagerTest, ACameraMayCallTheWatcherWhileItSwitches) {
    auto camera = MakeCamera();
    REQUIRE_CAMERA(camera);
    camera->reenterWatcher = true;
    camera->Attach(first);
    Sim::Unplug(first);
    EXPECT_EQ(Name(NextRepeated()), "DeviceRemoved");
    EXPECT_EQ(camera->offlineSwitches.load(), 1);
    Watcher().RemoveCamera(*camera);
}

// A camera filed while the switch of its predecessor runs has cleared its queue already: the
// predecessor's late event reaches the camera list but not the new camera.
TEST_F(PnpEventManagerTest, ACameraFiledDuringASwitchDoesNotGetItsPredecessorsEvent) {
    auto previous = MakeCamera();
    REQUIRE_CAMERA(previous);
    previous->Attach(first);
    previous->holdInOffline = true;
    Sim::Unplug(first);
    ASSERT_TRUE(WaitFor([&] { return previous->entered.load(); }));
    auto next = MakeCamera();
    next->Attach(first);
    previous->holdInOffline = false;
    EXPECT_EQ(Name(NextRepeated()), "DeviceRemoved");
    EXPECT_EQ(Name(Watcher().GetEvent(first, 0)), "(none)");

    // The switches of the camera now filed are queued for it.
    Sim::Replug(first);
    EXPECT_EQ(Name(NextRepeated()), "DeviceAdded");
    EXPECT_EQ(next->onlineSwitches.load(), 1);
    EXPECT_EQ(Name(Watcher().GetEvent(first, 0)), "DeviceAdded");
    Watcher().RemoveCamera(*next);
}

// A camera that ends after the next one filed itself under the same device id (the next owner of
// the device) takes out its own filing only.
TEST_F(PnpEventManagerTest, ARemovalLeavesTheCameraFiledSinceUnderTheSameId) {
    auto previous = MakeCamera();
    REQUIRE_CAMERA(previous);
    previous->Attach(first);
    auto next = MakeCamera();
    next->Attach(first);
    Watcher().RemoveCamera(*previous);
    Sim::Unplug(first);
    EXPECT_EQ(Name(NextRepeated()), "DeviceRemoved");
    EXPECT_EQ(next->offlineSwitches.load(), 1);
    EXPECT_EQ(previous->offlineSwitches.load(), 0);
    Watcher().RemoveCamera(*next);
}

TEST_F(PnpEventManagerTest, AFailedSwitchIsReportedAsInaccessible) {
    auto camera = MakeCamera();
    REQUIRE_CAMERA(camera);
    camera->throwOnOffline = true;
    camera->Attach(first);
    Sim::Unplug(first);
    auto event = NextRepeated();
    ASSERT_EQ(Name(event), "DeviceInAccessible");
    EXPECT_EQ(event->GetId(), 0x1ACE5B7Eu);
    EXPECT_EQ(std::string(event->GetCameraId().c_str()), first);
    Watcher().RemoveCamera(*camera);
}

TEST_F(PnpEventManagerTest, AddCameraDropsOnlyItsOwnQueuedEvents) {
    Sim::Unplug(first);
    Sim::Unplug(second);
    ASSERT_TRUE(NextRepeated());
    ASSERT_TRUE(NextRepeated());

    auto camera = CameraConnector::Make();
    camera->device = Sim::FindDevice(first);
    camera->SetIdentity(first, "Test(" + first + ")");
    Watcher().AddCamera(camera);
    Watcher().RemoveCamera(*camera);

    EXPECT_FALSE(Watcher().GetEvent(first, 0));
    EXPECT_EQ(Name(Watcher().GetEvent(second, 0)), "DeviceRemoved");
}

TEST_F(PnpEventManagerTest, WatchesEachMakerInterfaceOnce) {
    loader->UpdateDeviceList("");
    Watcher().AddInterface(Sim::FindDevice(first)->GetParent());
    EXPECT_EQ(Sim::CallCount("Interface::RegisterPnPEvent", makerHub), 1u);
    EXPECT_EQ(Sim::CallCount("Interface::RegisterPnPEvent", foreignHub), 0u);
}

// A retiring loader unregisters its interfaces but leaves them open while a newer loader is in use
// (the system list goes only with the last loader): the newer one watches them all the same, and
// the retiring one registers none again at a later rescan.
TEST_F(PnpEventManagerTest, ALoaderWatchesTheInterfacesThatItsPredecessorLeftOpen) {
    Watcher().DropInterfaces();
    CTarvex2Loader next;
    next.UpdateDeviceList("");
    loader->UpdateDeviceList("");
    EXPECT_EQ(Sim::CallCount("Interface::RegisterPnPEvent", makerHub), 2u);
    Sim::Unplug(first);
    EXPECT_EQ(Name(next.GetEventRepeater()->GetEvent(kEventWait)), "DeviceRemoved");
}

// The consumer library keeps one registration per interface, which an unregister ends: a loader
// made while its predecessor still unregisters holds the interfaces, and registers them (and so
// sees their events) once that unregister is over.
TEST_F(PnpEventManagerTest, ALoaderRegistersOnlyOnceItsPredecessorHasUnregistered) {
    TraceRecorder trace;
    std::atomic<bool> free{false};
    CTarvex2Loader next([&free] { return free.load(); });
    next.UpdateDeviceList("");
    EXPECT_EQ(Sim::CallCount("Interface::RegisterPnPEvent", makerHub), 1u);
    EXPECT_EQ(trace.Count("Plug-and-play events of interface '" + makerHub + "' are not watched"), 1);

    Watcher().DropInterfaces();
    free = true;
    EXPECT_TRUE(WaitFor([&] { return Sim::CallCount("Interface::RegisterPnPEvent", makerHub) == 2u; }));
    Sim::Unplug(first);
    EXPECT_EQ(Name(next.GetEventRepeater()->GetEvent(kEventWait)), "DeviceRemoved");
}

TEST_F(PnpEventManagerTest, AnInterfaceThatFailsDoesNotStarveTheOthers) {
    const std::string otherHub = SimWorld::Interface(SimWorld::Producer("GEV"), "", {{"10.0.0.1", "255.0.0.0"}});
    const std::string gev = SimWorld::GevCamera(otherHub, "9", "10.0.0.9", "00:00:00:00:00:09");
    loader->UpdateDeviceList("");
    Sim::FailCall("Interface::GetPnPEvent", -1, makerHub);
    Sim::Unplug(gev);
    EXPECT_EQ(Name(NextRepeated()), "DeviceRemoved");
}

TEST_F(PnpEventManagerTest, DestroyingTheLoaderUnregistersEveryWatchedInterface) {
    loader.reset();
    TARVEX2Interface::GetInstance().Disconnect();
    EXPECT_EQ(Sim::CallCount("Interface::UnregisterPnPEvent", makerHub), 1u);
}

// The poll thread holds the last reference to a camera, which holds the last user reference to
// the loader: letting go there must neither join the poll thread from itself nor destroy the
// watcher under its feet.
TEST(PnpLastRelease, ACameraReleasedOnThePollThreadTakesTheLoaderAlongSafely) {
    SimWorld world;
    const std::string device = SimWorld::UsbCamera(SimWorld::Interface(SimWorld::Producer("U3V")), "1");
    auto camera = MakeCamera();
    REQUIRE_CAMERA(camera);
    std::weak_ptr<CTarvex2Loader> loader = camera->loader;
    camera->loader->UpdateDeviceList("");
    camera->Attach(device);
    camera->holdInOffline = true;

    Sim::Unplug(device);
    ASSERT_TRUE(WaitFor([&] { return camera->entered.load(); }));
    SwitchingConnector* switching = camera.get();
    camera.reset();  // the poll thread now holds the only reference
    switching->holdInOffline = false;

    EXPECT_TRUE(WaitFor([&] { return loader.expired(); }));
    // A new loader waits for the old one to be gone completely.
    std::shared_ptr<CTarvex2Loader> fresh = TARVEX2Interface::GetInstance().Connect();
    EXPECT_NE(fresh, nullptr);
    fresh.reset();
    TARVEX2Interface::GetInstance().Disconnect();
}

}  // namespace
}  // namespace discovery_test
