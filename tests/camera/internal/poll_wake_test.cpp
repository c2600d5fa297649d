// A poll asleep in GetImage when the camera stops delivering for good: it returns at once, also
// while the consumer call of that change is slow, and so does a poll made during it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "camera/CamData.h"
#include "camera/CameraConnector.h"
#include "camera/camera_test_world.h"
#include "camera/internal/probed_cam.h"
#include "core/Locks.h"
#include "vireon/vireon.h"

using namespace Vireon;
namespace Sim = TARVEX2::Sim;

using camtest::ProbedCam;
using Clock = std::chrono::steady_clock;

namespace {

struct WakeCase {
    const char* name;
    std::function<void(ProbedCam&, const std::string& deviceId)> cause;
    const char* outcome;  // what the waiting GetImage gives
};

std::ostream& operator<<(std::ostream& out, const WakeCase& c) { return out << c.name; }

// A camera whose frames come only from the test, and polls of it on threads of their own.
class PolledCamera : public ::testing::Test {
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
        CameraConnector& connector = cam.Connector();
        ScopedLock<CameraConnector::BoostMutex> lock(connector.queueMutex);
        return connector.pollSleepers == 1;
    }

    // A GetImage on a thread of its own: what it gave, and when it returned.
    std::future<std::pair<std::string, Clock::time_point>> Poll(std::uint32_t timeoutMs) {
        return std::async(std::launch::async, [this, timeoutMs] {
            std::string outcome = "image";
            const std::string failure = camtest::FailureOf([&] {
                if (cam.GetImage(timeoutMs).IsEmpty()) {
                    outcome = "empty image";
                }
            });
            return std::make_pair(failure == "no exception" ? outcome : failure, Clock::now());
        });
    }
};

// The watcher switches the camera offline after the poll was woken: the test ends only once the
// switch is done, so that the camera's ending and the next test's world find the device let go.
void UnplugAndAwaitSwitch(ProbedCam& cam, const std::string& deviceId) {
    Sim::Unplug(deviceId);
    EXPECT_TRUE(camtest::AwaitPnPEvent(cam, "DeviceRemoved"));
}

class PollWakeTest : public PolledCamera, public ::testing::WithParamInterface<WakeCase> {};

// Far beyond the deadline below: a poll that is not woken is still waiting when it passes.
constexpr std::uint32_t kPollTimeoutMs = 20000;

TEST_P(PollWakeTest, AWaitingPollReturnsAtOnce) {
    auto poll = Poll(kPollTimeoutMs);
    ASSERT_TRUE(camtest::WaitUntil([&] { return PollerAsleep(); }));
    GetParam().cause(cam, id);
    ASSERT_EQ(poll.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the poll still waits";
    EXPECT_EQ(poll.get().first, GetParam().outcome);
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
        WakeCase{"Unplug",
                 [](ProbedCam& cam, const std::string& deviceId) { UnplugAndAwaitSwitch(cam, deviceId); },
                 "NoAccessException: Device is offline!"}),
    [](const ::testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

// The same changes with their consumer call slowed (a close after a removal may take seconds on a
// real camera): the waiting poll returns when the change begins, and so does a poll made while the
// change is inside that call, before the flags say what it leads to.
struct SlowedCase {
    const char* name;
    const char* slowedCall;
    bool onWatcherThread;  // the call is the watcher's, else the causing thread's
    std::function<void(ProbedCam&, const std::string& deviceId)> cause;
    const char* outcome;
};

std::ostream& operator<<(std::ostream& out, const SlowedCase& c) { return out << c.name; }

class SlowedCauseTest : public PolledCamera, public ::testing::WithParamInterface<SlowedCase> {};

constexpr std::uint32_t kSlowMs = 1500;
// Far below the slowed call, far above a poll's own work on a loaded machine.
constexpr auto kSoon = std::chrono::milliseconds(500);

long long Millis(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

TEST_P(SlowedCauseTest, PollsReturnWhenTheChangeBegins) {
    const SlowedCase& c = GetParam();
    auto waiting = Poll(kPollTimeoutMs);
    ASSERT_TRUE(camtest::WaitUntil([&] { return PollerAsleep(); }));
    const std::uint64_t entered = Sim::CallCount(c.slowedCall);
    if (c.onWatcherThread) {
        Sim::SlowCall(c.slowedCall, kSlowMs, 1, id);
    }
    const Clock::time_point began = Clock::now();
    std::thread causing([&] {
        if (!c.onWatcherThread) {
            Sim::SlowCall(c.slowedCall, kSlowMs, 1, "", true);
        }
        c.cause(cam, id);
    });
    const bool inside = camtest::WaitUntil([&] { return Sim::CallCount(c.slowedCall) > entered; });
    const Clock::time_point lateStart = Clock::now();
    auto late = Poll(kPollTimeoutMs);
    const auto waitingReady = waiting.wait_for(std::chrono::seconds(10));
    const auto lateReady = late.wait_for(std::chrono::seconds(10));
    causing.join();
    ASSERT_TRUE(inside) << "the change never made its slowed call";
    ASSERT_EQ(waitingReady, std::future_status::ready) << "the waiting poll still waits";
    ASSERT_EQ(lateReady, std::future_status::ready) << "the poll made during the change still waits";
    const auto [waitingOutcome, waitingReturned] = waiting.get();
    const auto [lateOutcome, lateReturned] = late.get();
    EXPECT_EQ(waitingOutcome, c.outcome);
    EXPECT_EQ(lateOutcome, c.outcome);
    EXPECT_LT(waitingReturned - began, kSoon)
        << "the waiting poll returned after " << Millis(waitingReturned - began)
        << " ms, the change's call takes " << kSlowMs << " ms";
    EXPECT_LT(lateReturned - lateStart, kSoon)
        << "the poll made during the change returned after " << Millis(lateReturned - lateStart) << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SlowedCauseTest,
    ::testing::Values(
        SlowedCase{"StopStreaming", "DataStream::StopAcquisition", false,
                   [](ProbedCam& cam, const std::string&) { cam.StopStreaming(); }, "empty image"},
        SlowedCase{"Disconnect", "Device::Close", false,
                   [](ProbedCam& cam, const std::string&) { cam.Disconnect(); },
                   "NotConnectedException: No device connected!"},
        SlowedCase{"Unplug", "Device::Close", true,
                   [](ProbedCam& cam, const std::string& deviceId) { UnplugAndAwaitSwitch(cam, deviceId); },
                   "NoAccessException: Device is offline!"},
        SlowedCase{
            "UpdateMode", "Device::Close", false,
            [](ProbedCam& cam, const std::string&) { cam.GetUtils().camUpdate.EnableUpdateMode(false); },
            "NoAccessException: Device is in update mode!"}),
    [](const ::testing::TestParamInfo<SlowedCase>& info) { return std::string(info.param.name); });

}  // namespace
