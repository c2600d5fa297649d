// Lookups of an existing feature while another thread changes the camera's state: each gives the
// feature or raises what the camera's state is (NotConnectedException, NoAccessException), never
// that the feature does not exist. A read of the feature found may still meet the change and fail
// as a Feature does (FeatureAccessException "GetInt not possible!").

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::WaitUntil;
namespace Sim = TARVEX2::Sim;

namespace {

struct StateChange {
    const char* name;
    // One round: away from the connected, online, streaming state and back to it.
    std::function<void(Cam&, const std::string& deviceId)> round;
};

std::ostream& operator<<(std::ostream& out, const StateChange& c) { return out << c.name; }

class FeatureReadsDuringStateChanges : public ::testing::TestWithParam<StateChange> {};

TEST_P(FeatureReadsDuringStateChanges, RaiseTheStateNeverAMissingFeature) {
    camtest::World world;
    const std::string id = world.AddCamera("S1", 30.0);
    Cam cam;
    cam.Connect("S1");
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};  // lookups
    std::atomic<int> wrongFailures{0};
    std::mutex firstMutex;
    std::string firstWrong;
    std::thread reader([&] {
        while (!done) {
            try {
                Feature& width = cam.GetFeature("Width");
                try {
                    (void)width.GetInt();
                } catch (const FeatureAccessException&) {
                }
            } catch (const NotConnectedException&) {
            } catch (const NoAccessException&) {
            } catch (const ZylException& e) {
                if (wrongFailures++ == 0) {
                    std::lock_guard<std::mutex> lock(firstMutex);
                    firstWrong = e.GetDescription();
                }
            }
            ++reads;
        }
    });
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        GetParam().round(cam, id);
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(wrongFailures.load(), 0) << "of " << reads.load() << " lookups; the first: " << firstWrong;
    EXPECT_EQ(camtest::FailureOf([&] { cam.GetFeature("Width").GetInt(); }), "no exception");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FeatureReadsDuringStateChanges,
    ::testing::Values(StateChange{"UpdateMode",
                                  [](Cam& cam, const std::string&) {
                                      CamUpdate update = cam.GetUtils().camUpdate;
                                      update.EnableUpdateMode(false);
                                      update.DisableUpdateMode();
                                  }},
                      StateChange{"DisconnectConnect",
                                  [](Cam& cam, const std::string&) {
                                      cam.Disconnect();
                                      cam.Connect("S1");
                                  }},
                      StateChange{"UnplugReplug",
                                  [](Cam& cam, const std::string& deviceId) {
                                      Sim::Unplug(deviceId);
                                      ASSERT_TRUE(WaitUntil([&] { return !cam.IsOnline(); }));
                                      Sim::Replug(deviceId);
                                      ASSERT_TRUE(WaitUntil([&] { return cam.IsOnline(); }));
                                  }}),
    [](const ::testing::TestParamInfo<StateChange>& info) { return std::string(info.param.name); });

}  // namespace
