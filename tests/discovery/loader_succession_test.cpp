// A device loader whose retirement outlasts the next connect's wait for it: the next loader's
// cameras are still watched once the old one has unregistered the interfaces they share. A process
// of its own: the holder of the loader is process-wide.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "core/lifecycle/Waits.h"
#include "sim_world.h"
#include "trace_recorder.h"
#include "vireon/Cam.h"
#include "vireon/Image.h"
#include "vireon/ZylEvent.h"
#include "wait_for.h"

namespace discovery_test {
namespace {

std::string Text(const Vireon::ZylString& text) { return text.c_str(); }

TEST(LoaderSuccessionTest, AnOldLoadersLateUnregisterLeavesTheNextLoadersCamerasWatched) {
    SimWorld world;
    TraceRecorder trace;
    const std::string hub = SimWorld::Interface(SimWorld::Producer("U3V"));
    const std::string device = SimWorld::UsbCamera(hub, "1");
    auto first = std::make_unique<Vireon::Cam>();
    first->Connect("1");
    ASSERT_EQ(Sim::CallCount("Interface::RegisterPnPEvent", hub), 1u);

    // The first loader's unregister outlasts the next connect's wait for it.
    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(Waits::kTeardownLimit) +
                      std::chrono::seconds(1);
    Sim::SlowCall("Interface::UnregisterPnPEvent", static_cast<std::uint32_t>(late.count()), 1, hub);
    // The camera is the loader's last user: its drop retires the loader on this thread.
    std::thread dropping([&] { first.reset(); });
    ASSERT_TRUE(WaitFor([&] { return Sim::CallCount("Interface::UnregisterPnPEvent", hub) == 1; }));

    Vireon::Cam second;
    second.Connect("1");
    dropping.join();
    // Watched as soon as the old loader's unregister is over.
    ASSERT_TRUE(WaitFor([&] { return Sim::CallCount("Interface::RegisterPnPEvent", hub) == 2; }));
    EXPECT_GE(trace.Count("are not watched"), 1);

    Sim::Unplug(device);
    EXPECT_TRUE(WaitFor([&] { return !second.IsOnline(); })) << "the camera of the next loader stays online";
    EXPECT_EQ(Text(second.GetPnPEvent(10000).GetName()), "DeviceRemoved");
}

// An unconnected camera and an empty image need no registered interfaces: made while the old
// loader still unregisters, they return at once, and only the connect waits for the unregister.
TEST(LoaderSuccessionTest, DefaultConstructorsDoNotWaitForAnOldLoadersUnregister) {
    SimWorld world;
    const std::string hub = SimWorld::Interface(SimWorld::Producer("U3V"));
    SimWorld::UsbCamera(hub, "1");
    auto first = std::make_unique<Vireon::Cam>();
    first->Connect("1");

    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(Waits::kTeardownLimit) +
                      std::chrono::seconds(1);
    Sim::SlowCall("Interface::UnregisterPnPEvent", static_cast<std::uint32_t>(late.count()), 1, hub);
    std::thread dropping([&] { first.reset(); });
    ASSERT_TRUE(WaitFor([&] { return Sim::CallCount("Interface::UnregisterPnPEvent", hub) == 1; }));

    std::atomic<bool> made{false};
    std::unique_ptr<Vireon::Cam> camera;
    std::unique_ptr<Vireon::Image> image;
    std::thread making([&] {
        camera = std::make_unique<Vireon::Cam>();
        image = std::make_unique<Vireon::Image>();
        made = true;
    });
    // Well inside the connect's wait for the unregister, which the constructors must not take.
    const bool inTime = WaitFor([&] { return made.load(); },
                                std::chrono::duration_cast<std::chrono::milliseconds>(Waits::kTeardownLimit) / 2);
    making.join();
    dropping.join();
    EXPECT_TRUE(inTime) << "Cam() and Image() waited for the old loader's unregister";
    camera->Connect("1");
    EXPECT_TRUE(camera->IsConnected());
}

}  // namespace
}  // namespace discovery_test
