// While an image callback is registered, every image is the callback's: polls beside it, a poll
// that waits when it is enabled and a poll from inside the callback take none and time out.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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

// Frames are marked 1 to kFrames; the callback must record exactly these marks, in this order.
constexpr int kFrames = 5;
// Far above a poll's own work on a loaded machine.
constexpr auto kMargin = std::chrono::milliseconds(300);

// What the polls of a case got.
struct PollTally {
    // Guards every field below, because Poll runs on a polling thread, on a std::async thread or
    // inside the callback.
    std::mutex mutex;
    int polls = 0;
    int images = 0;
    std::vector<std::string> failures;
    // timeoutMs is kept with the longest poll so that the final bound compares that poll against
    // its own time-out rather than another's.
    Clock::duration longest{};
    std::uint32_t timeoutMs = 0;

    // One GetImage with `timeout`, counted.
    void Poll(Cam& cam, std::uint32_t timeout) {
        const Clock::time_point start = Clock::now();
        bool got = false;
        // FailureOf yields "no exception" when the call does not throw; any other text is kept as
        // a failure, and a thrown poll counts as no image.
        const std::string failure = camtest::FailureOf([&] { got = !cam.GetImage(timeout).IsEmpty(); });
        const Clock::duration took = Clock::now() - start;
        std::lock_guard<std::mutex> lock(mutex);
        ++polls;
        images += got ? 1 : 0;
        if (failure != "no exception") {
            failures.push_back(failure);
        }
        if (took > longest) {
            longest = took;
            timeoutMs = timeout;
        }
    }
};

// Slow: each call works a while, so that images wait in the queue behind it. Records the first
// byte of every image; with `pollInside`, the first call polls the camera itself.
struct SlowCallback : ZylImageCallback {
    Cam* cam = nullptr;
    PollTally* pollInside = nullptr;
    std::chrono::milliseconds busy{200};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> marks;

    void ImageCallback(const Image& image) override {
        const auto* data = static_cast<const unsigned char*>(image.GetImageData());
        // Read under the lock; only the call that finds no marks yet counts as first, and only it
        // polls from inside when pollInside is set.
        const bool first = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return marks.empty();
        }();
        if (first && pollInside != nullptr) {
            // A 50 ms poll from inside the callback; the test expects it to return empty, without
            // an exception, within 50 ms plus kMargin.
            pollInside->Poll(*cam, 50);
        }
        // The sleep keeps later images queued behind this call, which is the window in which a
        // poll beside the callback could take one.
        std::this_thread::sleep_for(busy);
        std::lock_guard<std::mutex> lock(mutex);
        // The first byte is the frame's mark; -1 records an image without data, so it can never
        // match a mark.
        marks.push_back(data != nullptr ? data[0] : -1);
        changed.notify_all();
    }

    bool AwaitMarks(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // Gives up after 5 s and returns false; the run functions ignore the result and the mark
        // comparison reports a shortfall instead.
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return marks.size() >= count; });
    }
    std::vector<int> Marks() {
        std::lock_guard<std::mutex> lock(mutex);
        return marks;
    }
};

// Declared ahead because Poller's function type names the fixture, whose definition follows it.
class PollBesideCallbackTest;

struct Poller {
    const char* name;
    // Enables the callback, pushes the frames and polls as the case says; returns once the callback
    // has every frame.
    std::function<void(PollBesideCallbackTest&, SlowCallback&, PollTally&)> run;
};

// Lets gtest print the parameter by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const Poller& poller) { return out << poller.name; }

class PollBesideCallbackTest : public ::testing::TestWithParam<Poller> {
public:
    camtest::World world;
    std::string id = world.AddCamera("S1");
    ProbedCam cam;

    // The frame source is switched to pushed before the connect, so nothing streams until
    // PushFrames.
    void SetUp() override {
        Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
        cam.Connect("S1");
        // Room in the queue for every frame the slow callback has not taken yet.
        cam.SetImageBufferCycleCount(kFrames + 1);
    }

    // pollSleepers is read under queueMutex; a count of exactly one means the single GetImage of a
    // case is asleep waiting for an image.
    bool PollerAsleep() {
        CameraConnector& connector = cam.Connector();
        ScopedLock<CameraConnector::BoostMutex> lock(connector.queueMutex);
        return connector.pollSleepers == 1;
    }

    // Frames marked 1 to kFrames, each taken from the stream before the next one.
    void PushFrames() {
        for (int mark = 1; mark <= kFrames; ++mark) {
            Sim::FrameSpec frame;
            frame.data = {static_cast<unsigned char>(mark)};
            ASSERT_TRUE(Sim::PushFrame(id, frame));
            // Waiting for awaitingDelivery to reach zero keeps the frames in mark order and leaves
            // each one for the callback or a poll to take.
            ASSERT_TRUE(camtest::WaitUntil([&] { return Sim::GetStreamReport(id).awaitingDelivery == 0; }));
        }
    }
};

const Poller kPollers[] = {
    {"AnotherThreadPollsEvery20ms",
     [](PollBesideCallbackTest& t, SlowCallback& callback, PollTally& tally) {
         t.cam.EnableImageCallback(callback);
         std::atomic<bool> done{false};
         std::thread polling([&] {
             while (!done) {
                 // A 5 ms poll every 20 ms, repeated until the callback has all frames, so polls
                 // fall between and during the slow calls.
                 tally.Poll(t.cam, 5);
                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
             }
         });
         t.PushFrames();
         callback.AwaitMarks(kFrames);
         done = true;
         polling.join();
     }},
    {"APollWaitsWhenTheCallbackIsEnabled",
     [](PollBesideCallbackTest& t, SlowCallback& callback, PollTally& tally) {
         // The 2000 ms poll starts before the callback exists; PollerAsleep confirms it sleeps
         // first, so the enable must keep it from taking the frames that follow.
         std::future<void> waiting = std::async(std::launch::async, [&] { tally.Poll(t.cam, 2000); });
         ASSERT_TRUE(camtest::WaitUntil([&] { return t.PollerAsleep(); }));
         t.cam.EnableImageCallback(callback);
         t.PushFrames();
         callback.AwaitMarks(kFrames);
         // Waits for the poll to end; its outcome sits in the tally.
         waiting.get();
     }},
    {"TheCallbackPollsItself",
     [](PollBesideCallbackTest& t, SlowCallback& callback, PollTally& tally) {
         // No poller thread here; the only poll is made from inside the first callback call.
         callback.cam = &t.cam;
         callback.pollInside = &tally;
         t.cam.EnableImageCallback(callback);
         t.PushFrames();
         callback.AwaitMarks(kFrames);
     }},
};

TEST_P(PollBesideCallbackTest, EveryImageGoesToTheCallback) {
    // The callback and tally outlive the run function, so any thread or future it started has
    // finished before they are destroyed.
    SlowCallback callback;
    PollTally tally;
    GetParam().run(*this, callback, tally);
    cam.DisableImageCallback();
    // An ASSERT in run leaves only that lambda; the callback is disabled first anyway, and the
    // checks below are skipped.
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(callback.Marks(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_GE(tally.polls, 1);
    EXPECT_EQ(tally.images, 0) << "of " << tally.polls << " polls";
    EXPECT_EQ(tally.failures, std::vector<std::string>{});
    // For example, the 2000 ms poll must return within 2300 ms.
    EXPECT_LE(tally.longest, std::chrono::milliseconds(tally.timeoutMs) + kMargin);
}

// Test names come from the Poller names, for example
// Pollers/PollBesideCallbackTest.TheCallbackPollsItself.
INSTANTIATE_TEST_SUITE_P(Pollers, PollBesideCallbackTest, ::testing::ValuesIn(kPollers),
                         [](const ::testing::TestParamInfo<Poller>& info) {
                             return std::string(info.param.name);
                         });


// ---------------------------------------------------------------- polls beside a callback keep their time-out

// What another thread does to the camera meanwhile: none of it ends a poll (no stop of the
// application, no disconnect, no removal, no update mode), so each poll waits out its time-out.
struct Activity {
    const char* name;
    // step receives the loop counter, so an activity can alternate between two settings on even
    // and odd steps.
    std::function<void(Cam&, ZylImageCallback& other, ZylImageCallback& own, int step)> step;
};

std::ostream& operator<<(std::ostream& out, const Activity& activity) { return out << activity.name; }

// Counts its calls; optionally polls the camera from inside every few calls.
struct CountingCallback : ZylImageCallback {
    Cam* cam = nullptr;
    PollTally* inside = nullptr;
    std::atomic<int> calls{0};

    void ImageCallback(const Image&) override {
        // The post-increment makes calls 1, 9, 17 and so on poll; other has no cam or tally, so
        // only own ever polls from inside.
        if (calls++ % 8 == 0 && cam != nullptr && inside != nullptr) {
            inside->Poll(*cam, 5);
        }
    }
};

class PollTimeOutBesideCallbackTest : public ::testing::TestWithParam<Activity> {
public:
    camtest::World world;
    std::string id = world.AddCamera("S1");
    Cam cam;

    void SetUp() override { cam.Connect("S1"); }
};

const Activity kActivities[] = {
    {"Nothing", [](Cam&, ZylImageCallback&, ZylImageCallback&, int) {}},
    {"FeatureWriteRestarts",
     [](Cam& c, ZylImageCallback&, ZylImageCallback&, int step) {
         // A Width write, which the restart case in image_test uses to restart the camera.
         c.GetFeature("Width").SetInt(step % 2 == 0 ? 32 : 64);
     }},
    {"BufferCount", [](Cam& c, ZylImageCallback&, ZylImageCallback&, int step) {
         c.SetImageBufferCount(step % 2 == 0 ? 6 : 10);
     }},
    {"ClearImages", [](Cam& c, ZylImageCallback&, ZylImageCallback&, int) { c.ClearImages(); }},
    {"CycleCount", [](Cam& c, ZylImageCallback&, ZylImageCallback&, int step) {
         c.SetImageBufferCycleCount(step % 2 == 0 ? 3 : 1);
     }},
    {"ReplaceCallback",
     [](Cam& c, ZylImageCallback& other, ZylImageCallback& own, int step) {
         // Even steps hand the callback to other, odd steps give it back to own.
         c.EnableImageCallback(step % 2 == 0 ? other : own);
     }},
    {"CopiesOfTheCamera",
     [](Cam& c, ZylImageCallback&, ZylImageCallback&, int) {
         // The copy is made, queried and destroyed within one step.
         Cam copy(c);
         copy.IsOnline();
     }},
};

TEST_P(PollTimeOutBesideCallbackTest, NoEmptyPollReturnsBeforeItsTimeOut) {
    CountingCallback own;
    CountingCallback other;
    PollTally inside;
    own.cam = &cam;
    own.inside = &inside;
    cam.EnableImageCallback(own);
    std::atomic<bool> done{false};
    std::mutex mutex;
    int early = 0;
    int polls = 0;
    // Starts at an hour so the first early poll always lowers it.
    Clock::duration shortest = std::chrono::hours(1);
    std::vector<std::thread> pollers;
    // Two pollers with different time-outs run side by side for the whole activity.
    for (const std::uint32_t timeoutMs : {5u, 20u}) {
        pollers.emplace_back([&, timeoutMs] {
            while (!done) {
                const Clock::time_point start = Clock::now();
                const bool got = !cam.GetImage(timeoutMs).IsEmpty();
                const Clock::duration took = Clock::now() - start;
                std::lock_guard<std::mutex> lock(mutex);
                ++polls;
                // Only an empty poll can be early. With 20 ms, an empty return after 17 ms counts
                // (19 < 20), one after 18 ms does not (20 < 20 is false).
                if (!got && took + std::chrono::milliseconds(2) < std::chrono::milliseconds(timeoutMs)) {
                    ++early;
                    shortest = std::min(shortest, took);
                }
            }
        });
    }
    // About 600 ms of activity, one step roughly every 2 ms.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(600);
    for (int step = 0; Clock::now() < end; ++step) {
        GetParam().step(cam, other, own, step);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    done = true;
    for (std::thread& poller : pollers) {
        poller.join();
    }
    cam.DisableImageCallback();
    // At least one image must have reached either callback; otherwise the polls never ran beside a
    // callback call.
    EXPECT_GT(own.calls + other.calls, 0);
    EXPECT_EQ(early, 0) << "of " << polls << " polls returned empty more than 2 ms early, the shortest after "
                        << std::chrono::duration_cast<std::chrono::microseconds>(shortest).count() << " us";
    // Covers only the polls made inside own; failures of the outer pollers are not recorded.
    EXPECT_EQ(inside.failures, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Activities, PollTimeOutBesideCallbackTest, ::testing::ValuesIn(kActivities),
                         [](const ::testing::TestParamInfo<Activity>& info) {
                             // Names each instantiation after its activity, such as
                             // Activities/PollTimeOutBesideCallbackTest.ClearImages.
                             return std::string(info.param.name);
                         });

}  // namespace
