// One camera object used by several threads while one of them connects it with failures and
// assigns other camera objects to it: the connector behind the object is replaced under the others'
// calls, which must keep working on the connector they started with (TSan and ASan watch this).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

using namespace Vireon;
namespace Sim = TARVEX2::Sim;

namespace {

TEST(SharedCameraObject, FailedConnectsAndAssignmentsWhileOtherThreadsCall) {
    camtest::World world;
    world.AddCamera("O1", 500.0);
    world.AddCamera("O2", 500.0);
    Cam connected;
    connected.Connect("O1");
    Cam shared;
    constexpr int kRounds = 150;
    std::atomic<bool> done{false};
    std::atomic<int> failedConnects{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&] {
            while (!done) {
                try {
                    (void)shared.IsConnected();
                    (void)shared.IsStreaming();
                    (void)shared.IsOnline();
                    (void)shared.GetOfflineCount();
                    (void)shared.GetImage(0);
                    (void)shared.HasFeature("Gain");
                } catch (const ZylException&) {
                    // not connected at the moment: expected
                }
            }
        });
    }
    Cam empty;
    for (int i = 0; i < kRounds; ++i) {
        // A failure in the connector while connecting leaves it unconnected.
        Sim::FailCall("Device::GetRemoteNodeList", 1);
        try {
            shared.Connect("O2");
        } catch (const FeatureAccessException&) {
            ++failedConnects;
        } catch (const ZylException& e) {
            ADD_FAILURE() << e.GetDescription();
        }
        shared = connected;
        shared = empty;
    }
    done = true;
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(failedConnects.load(), kRounds);
    EXPECT_TRUE(connected.IsConnected());
    EXPECT_FALSE(shared.IsConnected());
}

}  // namespace
