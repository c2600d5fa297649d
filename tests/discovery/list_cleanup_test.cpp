// The camera list's Cleanup lets go of the device loader while another thread polls the list's
// plug-and-play events and the list's callback is inside a slow call. A process of its own:
// Cleanup detaches the process-wide list for good.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "discovery/TARVEX2Interface.h"
#include "sim_world.h"
#include "vireon/CamInfoList.h"
#include "vireon/ZylException.h"
#include "wait_for.h"

namespace discovery_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kTimeoutMs = 5;
// Far above a poll's own work even on a loaded machine, far below the slowed calls.
constexpr auto kMargin = std::chrono::milliseconds(200);
// The loader's retirement: its unregister, and the callback call that joining its dispatch waits for.
constexpr std::uint32_t kUnregisterMs = 400;
constexpr std::uint32_t kCallbackCallMs = 600;

// Reads its device's access status in each call: a consumer call that the test slows.
class ReadingCallback : public Vireon::ZylEventCallback {
public:
    explicit ReadingCallback(std::string device) : device(std::move(device)) {}

    void EventCallback(const Vireon::ZylEvent&) override {
        inside = true;
        ++calls;
        (void)Sim::FindDevice(device)->GetAccessStatus();
        inside = false;
    }

    const std::string device;
    std::atomic<bool> inside{false};
    std::atomic<int> calls{0};
};

TEST(CamInfoListCleanupTest, PollsKeepTheirTimeOutWhileCleanupLetsGoOfTheLoader) {
    SimWorld world;
    const std::string hub = SimWorld::Interface(SimWorld::Producer("U3V"));
    const std::string first = SimWorld::UsbCamera(hub, "1");
    const std::string second = SimWorld::UsbCamera(hub, "2");
    Vireon::CamInfoList& list = Vireon::CamInfoList::Get();
    ASSERT_EQ(list.size(), 2u);
    ReadingCallback callback(first);
    list.EnablePnPEventCallback(callback);

    std::atomic<bool> cleanedUp{false};
    std::atomic<int> polls{0};
    Clock::duration longest{};
    std::thread poller([&] {
        while (!cleanedUp) {
            const auto start = Clock::now();
            try {
                (void)list.GetPnPEvent(kTimeoutMs);
            } catch (const Vireon::NoAccessException&) {
                // the list was cleaned up
            }
            longest = std::max(longest, Clock::now() - start);
            ++polls;
        }
    });
    ASSERT_TRUE(WaitFor([&] { return polls.load() > 10; }));

    Sim::SlowCall("Device::GetAccessStatus", kCallbackCallMs, 1, first);
    Sim::Unplug(first);
    ASSERT_TRUE(WaitFor([&] { return callback.inside.load(); }));
    Sim::SlowCall("Interface::UnregisterPnPEvent", kUnregisterMs, 1, hub);

    list.Cleanup();
    // The list's callback goes with the list, whichever thread retires the loader.
    EXPECT_FALSE(callback.inside.load()) << "Cleanup returned while the list's callback was still running";
    const int callsAtCleanup = callback.calls.load();
    Sim::Unplug(second);

    // The retirement completes: the interface is unregistered and the system list released.
    EXPECT_TRUE(WaitFor([&] { return TARVEX2Interface::GetInstance().GetActiveLoader().expired(); }));
    EXPECT_TRUE(WaitFor([] { return Sim::CallCount("SystemList::ReleaseInstance") == 1; }));
    EXPECT_EQ(Sim::CallCount("Interface::UnregisterPnPEvent", hub), 1u);
    cleanedUp = true;
    poller.join();

    EXPECT_LE(longest, std::chrono::milliseconds(kTimeoutMs) + kMargin)
        << "longest of " << polls.load()
        << " polls: " << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
    EXPECT_EQ(callback.calls.load(), callsAtCleanup) << "the list's callback was called after Cleanup";
}

}  // namespace
}  // namespace discovery_test
