// A poll asleep in GetImage when the camera stops delivering for good: it returns at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <ostream>
#include <string>

#include "camera/CamData.h"
#include "camera/CameraConnector.h"
#include "camera/camera_test_world.h"
#include "camera/internal/probed_cam.h"
#include "core/Locks.h"
#include "vireon/vireon.h"

using namespace Vireon;
namespace Sim = TARVEX2::Sim;

using camtest::ProbedCam;

namespace {

struct WakeCase {
    const char* name;
    std::function<void(ProbedCam&, const std::string& deviceId)> cause;
    const char* outcome;  // what the waiting GetImage gives
};

std::ostream& operator<<(std::ostream& out, const WakeCase& c) { return out << c.name; }

class PollWakeTest : public ::testing::TestWithParam<WakeCase> {
protected:
    camtest::World world;
    std::string id = world.AddCamera("S1");
    ProbedCam cam;

    void SetUp() override {
        // Nothing is delivered unless the test pushes it.
        Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
        cam.Connect("S1");
    }

    bool PollerAsleep() {
        CameraConnector& engine = cam.Engine();
        ScopedLock<CameraConnector::BoostMutex> lock(engine.queueMutex);
        return engine.pollSleepers == 1;
    }
};

// Far beyond the deadline below: a poll that is not woken is still waiting when it passes.
constexpr std::uint32_t kPollTimeoutMs = 20000;

TEST_P(PollWakeTest, AWaitingPollReturnsAtOnce) {
    std::future<std::string> poll = std::async(std::launch::async, [this] {
        std::string outcome = "image";
        const std::string failure = camtest::FailureOf([&] {
            if (cam.GetImage(kPollTimeoutMs).IsEmpty()) {
                outcome = "empty image";
            }
        });
        return failure == "no exception" ? outcome : failure;
    });
    ASSERT_TRUE(camtest::WaitUntil([&] { return PollerAsleep(); }));
    GetParam().cause(cam, id);
    ASSERT_EQ(poll.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the poll still waits";
    EXPECT_EQ(poll.get(), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, PollWakeTest,
    ::testing::Values(
        WakeCase{"Disconnect", [](ProbedCam& cam, const std::string&) { cam.Disconnect(); },
                 "NotConnectedException: No device connected!"},
        WakeCase{"StopStreaming", [](ProbedCam& cam, const std::string&) { cam.StopStreaming(); },
                 "empty image"},
        WakeCase{"UpdateMode",
                 [](ProbedCam& cam, const std::string&) { cam.GetUtils().camUpdate.EnableUpdateMode(false); },
                 "NoAccessException: Device is in update mode!"},
        WakeCase{"Unplug", [](ProbedCam&, const std::string& deviceId) { Sim::Unplug(deviceId); },
                 "NoAccessException: Device is offline!"}),
    [](const ::testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

}  // namespace
