// Counted stop and start, the image queue and polling.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera/pushed_camera.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::WaitUntil;
namespace Sim = TARVEX2::Sim;

namespace {

uint64_t AcquisitionStarts() { return Sim::CallCount("Node::Execute", "AcquisitionStart"); }

class AcquisitionTest : public camtest::PushedCameraTest {};

// Each feature write stops and restarts acquisition (synchron feature mode), counted
// against the application's own stop.
TEST_F(AcquisitionTest, FeatureWriteNeverRestartsAStreamTheApplicationStopped) {
    cam.StopStreaming();
    cam.SetFeature("ExposureTime", 2000.0);
    EXPECT_FALSE(cam.IsStreaming());
    EXPECT_EQ(AcquisitionStarts(), 1u);
    cam.StartStreaming();
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_EQ(AcquisitionStarts(), 2u);
}

TEST_F(AcquisitionTest, ApplicationStartWithNothingStoppedDoesNothing) {
    cam.StartStreaming();
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_EQ(AcquisitionStarts(), 1u);
}

TEST_F(AcquisitionTest, TwoApplicationStopsAreUndoneByOneStart) {
    cam.StopStreaming().StopStreaming();
    EXPECT_FALSE(cam.IsStreaming());
    cam.StartStreaming();
    EXPECT_TRUE(cam.IsStreaming());
}

TEST_F(AcquisitionTest, FeatureWriteWhileStreamingRestartsAcquisition) {
    cam.SetFeature("ExposureTime", 2000.0);
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_EQ(AcquisitionStarts(), 2u);
}

// A start whose "AcquisitionStart" the camera refuses leaves nothing running, as a stream that refuses
// to start does: no receive thread and no grabbing stream; a trace line gives the reason. The next
// start tries again.
TEST_F(AcquisitionTest, StartRefusedByTheCameraLeavesNothingRunning) {
    camtest::TraceRecorder trace;
    cam.StopStreaming();
    Sim::FailCall("Node::Execute", 1, "AcquisitionStart");
    cam.StartStreaming();
    EXPECT_FALSE(cam.IsStreaming());
    EXPECT_FALSE(Report().grabbing);
    EXPECT_TRUE(trace.Contains("Start acquisition for device 'HL-Cam(S1)' not possible: "));
    EXPECT_TRUE(trace.Contains("injected failure"));

    cam.StartStreaming();
    EXPECT_TRUE(cam.IsStreaming());
    EXPECT_TRUE(Report().cameraRunning);
    Push(7);
    EXPECT_EQ(Mark(cam.GetImage(5000)), 7);
}

// Counts whose buffers cannot exist are refused before the stream gives up its buffers.
TEST_F(AcquisitionTest, AbsurdBufferCountsAreRefusedAndStreamingGoesOn) {
    const std::uint64_t announced = Report().announced;
    for (const std::uint64_t count : {std::uint64_t{1} << 40, ~std::uint64_t{0}, ~std::uint64_t{0} / 2}) {
        EXPECT_THROW(cam.SetImageBufferCount(count), NoImageBufferException) << count;
        EXPECT_EQ(cam.GetImageBufferCount(), 10u);
        EXPECT_TRUE(cam.IsStreaming());
        EXPECT_EQ(Report().announced, announced);
    }
    EXPECT_EQ(AcquisitionStarts(), 1u);
    Push(7);
    EXPECT_EQ(Mark(cam.GetImage(5000)), 7);
    cam.SetImageBufferCount(4);
    EXPECT_EQ(Report().announced, 4u);
}

// Cycle count 1: the queue keeps only the newest buffer.
TEST_F(AcquisitionTest, CycleCountOneHandsOutTheNewestImage) {
    Push(1);
    Push(2);
    Push(3);
    ASSERT_TRUE(OutOfStream(1));
    EXPECT_EQ(Mark(cam.GetImage(5000)), 3);
    EXPECT_TRUE(cam.GetImage(0).IsEmpty());
}

TEST_F(AcquisitionTest, CycleCountThreeKeepsTheThreeNewest) {
    cam.SetImageBufferCycleCount(3);
    for (unsigned char mark = 1; mark <= 5; ++mark) {
        Push(mark);
    }
    ASSERT_TRUE(OutOfStream(3));
    EXPECT_EQ(Mark(cam.GetImage(5000)), 3);
    EXPECT_EQ(Mark(cam.GetImage(5000)), 4);
    EXPECT_EQ(Mark(cam.GetImage(5000)), 5);
}

TEST_F(AcquisitionTest, LoweringTheCycleCountReturnsTheSurplusAtOnce) {
    cam.SetImageBufferCycleCount(3);
    Push(1);
    Push(2);
    Push(3);
    ASSERT_TRUE(OutOfStream(3));
    cam.SetImageBufferCycleCount(0);
    EXPECT_EQ(cam.GetImageBufferCycleCount(), 1u);
    // One slot is kept free for the next buffer: the queue is empty.
    EXPECT_TRUE(OutOfStream(0));
    EXPECT_TRUE(cam.GetImage(0).IsEmpty());
}

TEST_F(AcquisitionTest, IncompleteFramesAreDropped) {
    camtest::TraceRecorder trace;
    Push(1, true);
    Push(2);
    EXPECT_EQ(Mark(cam.GetImage(5000)), 2);
    EXPECT_TRUE(cam.GetImage(0).IsEmpty());
    EXPECT_TRUE(OutOfStream(0));
    EXPECT_TRUE(trace.Contains("Dropped incomplete image. "));
}

TEST_F(AcquisitionTest, TimeoutGivesAnEmptyImageAndHoldingEveryBufferRaises) {
    camtest::TraceRecorder trace;
    EXPECT_TRUE(cam.GetImage(10).IsEmpty());
    EXPECT_TRUE(trace.Contains("timeout after 10ms"));

    cam.SetImageBufferCycleCount(10);
    std::vector<Image> held;
    for (unsigned char mark = 0; mark < 10; ++mark) {
        Push(mark);
        held.push_back(cam.GetImage(5000));
    }
    try {
        cam.GetImage(0);
        FAIL() << "no exception";
    } catch (const NoImageBufferException& e) {
        EXPECT_STREQ(e.GetDescription(), "NoImageBufferException: No more image buffer available!");
    }
    held.clear();
    EXPECT_TRUE(OutOfStream(0));
}

// A poller that watched in vain and went to sleep is woken by the next frame, not by its timeout.
TEST_F(AcquisitionTest, ASleepingPollerWakesForTheNextFrame) {
    std::atomic<int> mark{-2};
    std::thread poller([&] { mark = Mark(cam.GetImage(20000)); });
    // Time to fall asleep (it watches for microseconds only); the outcome does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto pushed = std::chrono::steady_clock::now();
    Sim::FrameSpec frame;
    frame.data = {9};
    ASSERT_TRUE(Sim::PushFrame(id, frame));
    poller.join();
    EXPECT_EQ(mark, 9);
    EXPECT_LT(std::chrono::steady_clock::now() - pushed, std::chrono::seconds(10));
}

// Frames pushed while the application polls: each image is newer than the one before, and no
// buffer is lost on the way (the receive thread hands older, untaken ones back to the stream).
TEST_F(AcquisitionTest, PollingWhileFramesArriveKeepsOrderAndLosesNoBuffer) {
    constexpr int kFrames = 2000;
    std::atomic<bool> pushed{false};
    std::thread pusher([&] {
        for (int n = 0; n < kFrames;) {
            if (Sim::PushFrame(id)) {
                ++n;
            } else {
                std::this_thread::yield();
            }
        }
        pushed = true;
    });
    std::uint64_t last = 0;
    int images = 0;
    bool ordered = true;
    while (!pushed) {
        const Image image = cam.GetImage(10);
        if (image.IsEmpty()) {
            continue;
        }
        ordered = ordered && image.GetBufferID() > last;
        last = image.GetBufferID();
        ++images;
    }
    pusher.join();
    EXPECT_TRUE(ordered);
    EXPECT_GT(images, 0);
    ASSERT_TRUE(WaitUntil([&] { return Report().delivered >= static_cast<std::uint64_t>(kFrames); }));
    // At most the newest buffer waits in the library's queue; the rest are back in the stream.
    ASSERT_TRUE(WaitUntil([&] {
        const Sim::StreamReport r = Report();
        return r.awaitingDelivery == 0 && r.announced - r.queued <= 1;
    }));
    cam.GetImage(0);
    EXPECT_TRUE(OutOfStream(0));
}

TEST_F(AcquisitionTest, ImagesReceivedBeforeAStopCanStillBeFetched) {
    Push(7);
    ASSERT_TRUE(OutOfStream(1));
    cam.StopStreaming();
    EXPECT_EQ(Mark(cam.GetImage(0)), 7);
}

// A change of buffer count while the application stopped streaming takes effect at its
// next start.
TEST_F(AcquisitionTest, BufferCountChangeWaitsForTheApplicationsStart) {
    cam.StopStreaming();
    cam.SetImageBufferCount(4);
    EXPECT_FALSE(cam.IsStreaming());
    cam.StartStreaming();
    EXPECT_EQ(Report().announced, 4u);
    cam.SetImageBufferCount(0);
    EXPECT_EQ(cam.GetImageBufferCount(), 10u);
    EXPECT_EQ(Report().announced, 10u);
}

TEST_F(AcquisitionTest, ClearImagesReturnsQueuedBuffers) {
    cam.SetImageBufferCycleCount(3);
    Push(1);
    Push(2);
    ASSERT_TRUE(OutOfStream(2));
    cam.ClearImages();
    EXPECT_TRUE(OutOfStream(0));
    EXPECT_TRUE(cam.GetImage(0).IsEmpty());
}

// Cycle count changes on a camera whose stream is closed keep consumer errors inside.
TEST_F(AcquisitionTest, CycleCountChangeOnAnOfflineOrDisconnectedCameraRaisesNothing) {
    cam.SetImageBufferCycleCount(3);
    Push(1);
    Push(2);
    ASSERT_TRUE(OutOfStream(2));
    Sim::Unplug(id);
    ASSERT_TRUE(WaitUntil([&] { return !cam.IsOnline(); }));
    EXPECT_NO_THROW(cam.SetImageBufferCycleCount(1));

    Sim::Replug(id);
    ASSERT_TRUE(WaitUntil([&] { return cam.IsOnline(); }));
    cam.SetImageBufferCycleCount(3);
    Push(1);
    Push(2);
    ASSERT_TRUE(OutOfStream(2));
    cam.Disconnect();
    EXPECT_NO_THROW(cam.SetImageBufferCycleCount(1));
}

// Images queued when the stream goes (a removal, a Disconnect): ClearImages drops them, and the
// camera streams as before once it is back.
struct StreamGoneCase {
    const char* name;
    std::function<void(Cam&, const std::string& deviceId)> takeAway;
    std::function<void(Cam&, const std::string& deviceId)> bringBack;
};

std::ostream& operator<<(std::ostream& out, const StreamGoneCase& c) { return out << c.name; }

// A callback slower than the camera: the queue keeps the newest cycle-count buffers and hands the
// older ones back to the stream, so with the default count of 1 the callback gets only the newest
// image, and with a count as high as the buffer count it gets every one. The frame ids show the
// gap; the stream's lost-frame counter does not, since no frame went without a buffer. It counts
// only the frames that find no free buffer.
TEST_F(AcquisitionTest, SlowCallbackGetsTheNewestCycleCountImages) {
    struct Gated : ZylImageCallback {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::vector<int> marks;
        std::vector<std::uint64_t> ids;
        void ImageCallback(const Image& image) override {
            std::unique_lock<std::mutex> lock(mutex);
            marks.push_back(Mark(image));
            ids.push_back(image.GetBufferID());
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
        }
        std::size_t Count() {
            std::lock_guard<std::mutex> lock(mutex);
            return marks.size();
        }
    };
    const struct {
        std::uint64_t cycleCount;
        std::vector<int> delivered;
    } cases[] = {
        {1, {1, 6}},
        {10, {1, 2, 3, 4, 5, 6}},  // the default buffer count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("cycle count " + std::to_string(c.cycleCount));
        Gated callback;
        cam.SetImageBufferCycleCount(c.cycleCount);
        cam.EnableImageCallback(callback);
        Push(1);
        ASSERT_TRUE(WaitUntil([&] { return callback.Count() == 1; }));  // inside its first call
        for (unsigned char mark = 2; mark <= 6; ++mark) {
            Push(mark);
        }
        {
            std::lock_guard<std::mutex> lock(callback.mutex);
            callback.open = true;
            callback.changed.notify_all();
        }
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> lock(callback.mutex);
            return !callback.marks.empty() && callback.marks.back() == 6;
        }));
        cam.DisableImageCallback();
        EXPECT_EQ(callback.marks, c.delivered);
        EXPECT_EQ(callback.ids.back() - callback.ids.front(), 5u) << "the frame ids count every frame";
        EXPECT_EQ(cam.GetRuntimeInfoList()["StreamLostFrameCount"].GetInt(), 0);
    }

    // Images that the application holds keep their buffers: a frame that finds none free is lost,
    // and that the counter shows.
    cam.SetImageBufferCount(2);
    std::vector<Image> held;
    for (unsigned char mark = 7; mark <= 8; ++mark) {
        Push(mark);
        held.push_back(cam.GetImage(1000));
        ASSERT_EQ(Mark(held.back()), mark);
    }
    Sim::FrameSpec frame;
    frame.data = {9};
    EXPECT_FALSE(Sim::PushFrame(id, frame));
    EXPECT_EQ(cam.GetRuntimeInfoList()["StreamLostFrameCount"].GetInt(), 1);
}

class ClearWithoutStreamTest : public camtest::PushedCameraTest,
                               public ::testing::WithParamInterface<StreamGoneCase> {};

TEST_P(ClearWithoutStreamTest, ClearImagesDropsTheQueuedImages) {
    cam.SetImageBufferCycleCount(3);
    Push(1);
    Push(2);
    ASSERT_TRUE(OutOfStream(2));
    GetParam().takeAway(cam, id);
    EXPECT_EQ(camtest::FailureOf([&] { cam.ClearImages(); }), "no exception");
    EXPECT_EQ(camtest::FailureOf([&] { cam.ClearImages(); }), "no exception");

    GetParam().bringBack(cam, id);
    EXPECT_TRUE(cam.GetImage(0).IsEmpty());
    Push(3);
    EXPECT_EQ(Mark(cam.GetImage(5000)), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ClearWithoutStreamTest,
    ::testing::Values(StreamGoneCase{"Unplug",
                                     [](Cam& cam, const std::string& deviceId) {
                                         Sim::Unplug(deviceId);
                                         ASSERT_TRUE(WaitUntil([&] { return !cam.IsOnline(); }));
                                     },
                                     [](Cam& cam, const std::string& deviceId) {
                                         Sim::Replug(deviceId);
                                         ASSERT_TRUE(WaitUntil([&] { return cam.IsOnline(); }));
                                     }},
                      StreamGoneCase{"Disconnect", [](Cam& cam, const std::string&) { cam.Disconnect(); },
                                     [](Cam& cam, const std::string&) { cam.Connect("S1"); }}),
    [](const ::testing::TestParamInfo<StreamGoneCase>& info) { return std::string(info.param.name); });

class MultiImageTest : public camtest::PushedCameraTest {
protected:
    MultiImageTest() { layout = {3}; }
};

// A buffer with three images is handed out image by image.
TEST_F(MultiImageTest, PollingHandsOutEachImageOfTheBuffer) {
    EXPECT_EQ(cam.GetImagesPerBuffer(), 3u);
    Push(1);
    for (uint64_t index = 0; index < 3; ++index) {
        Image image = cam.GetImage(5000);
        ASSERT_FALSE(image.IsEmpty());
        EXPECT_EQ(image.GetImageIndex(), index);
        EXPECT_EQ(image.IsLastImage(), index == 2);
    }
    EXPECT_TRUE(cam.GetImage(0).IsEmpty());
    EXPECT_TRUE(OutOfStream(0));
}

// A buffer whose images the application gave up on goes back with ClearImages.
TEST_F(MultiImageTest, ClearImagesHandsAHeldBufferBack) {
    Push(1);
    EXPECT_EQ(cam.GetImage(5000).GetImageIndex(), 0u);
    ASSERT_TRUE(OutOfStream(1));
    cam.ClearImages();
    EXPECT_TRUE(OutOfStream(0));
    Push(2);
    EXPECT_EQ(cam.GetImage(5000).GetImageIndex(), 0u);
}

// Records each image's index and whether it is its buffer's last.
struct ImageIndexRecording : ZylImageCallback {
    std::mutex mutex;
    std::vector<std::pair<uint64_t, bool>> seen;
    void ImageCallback(const Image& image) override {
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(image.GetImageIndex(), image.IsLastImage());
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
};

TEST_F(MultiImageTest, CallbackIsCalledOncePerImage) {
    ImageIndexRecording callback;
    cam.EnableImageCallback(callback);
    Push(1);
    ASSERT_TRUE(WaitUntil([&] { return callback.Count() == 3; }));
    cam.DisableImageCallback();
    const std::vector<std::pair<uint64_t, bool>> expected{{0, false}, {1, false}, {2, true}};
    EXPECT_EQ(callback.seen, expected);
    EXPECT_TRUE(OutOfStream(0));
}

// A buffer that polling began is the callback's from its enable on: the callback gets its
// remaining images and the buffer goes back to the stream.
TEST_F(MultiImageTest, ACallbackEnabledAfterAPollGetsTheRestOfItsBuffer) {
    Push(1);
    ASSERT_EQ(cam.GetImage(5000).GetImageIndex(), 0u);
    ImageIndexRecording callback;
    cam.EnableImageCallback(callback);
    EXPECT_TRUE(WaitUntil([&] { return callback.Count() == 2; }));
    cam.DisableImageCallback();
    const std::vector<std::pair<uint64_t, bool>> expected{{1, false}, {2, true}};
    EXPECT_EQ(callback.seen, expected);
    EXPECT_TRUE(OutOfStream(0));
}

// ---------------------------------------------------------------- polling while the library restarts

// Runs `whileHeld` on every thread that writes a trace line containing `marker`, which stays at
// that line meanwhile.
class HoldAtTraceLine : public ZylTraceCallback {
public:
    HoldAtTraceLine(std::string marker, std::function<void()> whileHeld)
        : marker(std::move(marker)), whileHeld(std::move(whileHeld)) {
        trace.EnableLogCallback(*this);
    }
    ~HoldAtTraceLine() override { trace.DisableLogCallback(); }

    void LogCallback(ZylString line) override {
        if (std::string(line.c_str()).find(marker) == std::string::npos) {
            return;
        }
        ++held;
        whileHeld();
    }
    int Held() const { return held; }

private:
    ZylTrace trace;
    std::string marker;
    std::function<void()> whileHeld;
    std::atomic<int> held{0};
};

// Image polling asks for the stream's await-delivery count only when none is queued.
uint64_t CountsLookedAt() { return Sim::CallCount("BufferList::GetAwaitDeliveryCount"); }

// The receive thread drops an incomplete frame of the only buffer: meanwhile the stream has no
// buffer queued, yet the application holds none, so a poll times out instead of raising.
TEST_F(AcquisitionTest, PollWhileTheReceiveThreadHasTheOnlyBufferTimesOut) {
    cam.SetImageBufferCount(1);
    std::atomic<bool> polled{false};
    HoldAtTraceLine hold("Dropped incomplete image. ", [&] { WaitUntil([&] { return polled.load(); }); });
    Sim::FrameSpec frame;
    frame.incomplete = true;
    ASSERT_TRUE(Sim::PushFrame(id, frame));
    ASSERT_TRUE(WaitUntil([&] { return hold.Held() == 1; }));
    const std::string outcome = camtest::FailureOf([&] { EXPECT_TRUE(cam.GetImage(0).IsEmpty()); });
    polled = true;
    EXPECT_EQ(outcome, "no exception");
    ASSERT_TRUE(WaitUntil([&] { return Report().queued == 1; }));
    Push(1);
    EXPECT_EQ(Mark(cam.GetImage(5000)), 1);
}

struct RestartCase {
    const char* name;
    bool userBuffers;      // stream into two buffers of the application (kept across restarts)
    bool holdEveryBuffer;  // the application keeps an image on every buffer
};

void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.name; }

// A device that offers a USB file descriptor makes every start of acquisition with library
// buffers trace the fall-back to paged memory between discarding the stream's old buffers and
// queueing the new ones: a known line inside the library's own restart.
class PollDuringRestartTest : public camtest::PushedCameraTest,
                              public ::testing::WithParamInterface<RestartCase> {
protected:
    void SetUp() override {
        Sim::SetNodeValue(id, "USBFileDescriptor", "7", Sim::NodeScope::DeviceModule);
        camtest::PushedCameraTest::SetUp();
    }
};

// One thread writes a feature again and again (each write stops and restarts acquisition),
// another polls. Without images of its own the application never hears that no buffer is
// left; holding every buffer it still does.
TEST_P(PollDuringRestartTest, FeatureWritesBesideAPoller) {
    const RestartCase& c = GetParam();
    const std::uint64_t payload = std::stoull(Sim::GetNodeValue(id, "PayloadSize"));
    std::vector<std::vector<unsigned char>> memory(2, std::vector<unsigned char>(payload));
    BufferBase first, second;
    if (c.userBuffers) {
        first.RegisterMemory(memory[0].data(), payload);
        second.RegisterMemory(memory[1].data(), payload);
        cam.AddUserBuffer(&first).AddUserBuffer(&second).SetUserBufferMode(true);
    }
    std::vector<Image> kept;
    if (c.holdEveryBuffer) {
        ASSERT_TRUE(c.userBuffers) << "a restart gives library buffers anew";
        for (unsigned char mark = 1; mark <= 2; ++mark) {
            Push(mark);
            kept.push_back(cam.GetImage(5000));
            ASSERT_EQ(Mark(kept.back()), mark);
        }
    }

    // The writer stays inside the restart until the poller has looked at the stream's counts
    // (it does so only while none is queued: in this restart).
    std::atomic<uint64_t> lookedBefore{0};
    std::atomic<int> met{0};
    HoldAtTraceLine hold("Failed to get continous memory", [&] {
        if (WaitUntil([&] { return CountsLookedAt() > lookedBefore; }, std::chrono::milliseconds(200))) {
            ++met;
        }
    });
    constexpr int kWrites = 50;
    std::atomic<bool> written{false};
    std::atomic<int> raised{0};
    std::atomic<int> images{0};
    std::thread poller([&] {
        while (!written) {
            try {
                images += cam.GetImage(1).IsEmpty() ? 0 : 1;
            } catch (const NoImageBufferException&) {
                ++raised;
            }
        }
    });
    for (int i = 0; i < kWrites; ++i) {
        lookedBefore = CountsLookedAt();
        cam.SetFeature("ExposureTime", 1000.0 + i);
    }
    written = true;
    poller.join();

    EXPECT_EQ(images, 0);
    if (c.holdEveryBuffer) {
        EXPECT_THROW(cam.GetImage(0), NoImageBufferException);
    } else {
        EXPECT_EQ(raised, 0) << "of " << kWrites << " restarts, " << met << " met by the poller";
        EXPECT_TRUE(cam.GetImage(0).IsEmpty());
    }
    if (!c.userBuffers) {
        EXPECT_EQ(hold.Held(), kWrites);
        EXPECT_GT(met, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PollDuringRestartTest,
                         ::testing::Values(RestartCase{"LibraryBuffersNoneHeld", false, false},
                                           RestartCase{"UserBuffersNoneHeld", true, false},
                                           RestartCase{"UserBuffersEveryOneHeld", true, true}),
                         [](const ::testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

// What another thread does while a poll that took the first of a buffer's three images has let go
// of the queue but not yet bound its image.
enum class BesideBind { ClearImages, PollTheRest, ImageCallback };

void PrintTo(BesideBind what, std::ostream* out) {
    *out << (what == BesideBind::ClearImages   ? "ClearImages"
             : what == BesideBind::PollTheRest ? "PollTheRest"
                                               : "ImageCallback");
}

class PolledImageBindTest : public camtest::PushedCameraTest,
                            public ::testing::WithParamInterface<BesideBind> {
protected:
    PolledImageBindTest() { layout = {3}; }
};

struct CountingSink : ZylImageCallback {
    std::atomic<int> images{0};
    void ImageCallback(const Image&) override { ++images; }
};

// The buffer's other images may be given up or taken meanwhile: the polled image still holds
// the buffer, so it neither goes back to the stream nor gets the next frame's data.
TEST_P(PolledImageBindTest, PolledImageKeepsItsBuffer) {
    cam.SetImageBufferCount(1);
    Push(1);
    std::atomic<bool> done{false};
    HoldAtTraceLine hold("Image 0 of 3 polled", [&] { WaitUntil([&] { return done.load(); }); });
    Image polled;
    std::thread poller([&] { polled = cam.GetImage(5000); });
    ASSERT_TRUE(WaitUntil([&] { return hold.Held() == 1; }));
    CountingSink sink;
    switch (GetParam()) {
        case BesideBind::ClearImages:
            cam.ClearImages();
            break;
        case BesideBind::PollTheRest:
            EXPECT_EQ(cam.GetImage(5000).GetImageIndex(), 1u);
            EXPECT_EQ(cam.GetImage(5000).GetImageIndex(), 2u);
            break;
        case BesideBind::ImageCallback:
            cam.EnableImageCallback(sink);
            EXPECT_TRUE(WaitUntil([&] { return sink.images == 2; }));
            cam.DisableImageCallback();
            break;
    }
    const uint64_t queuedMeanwhile = Report().queued;
    done = true;
    poller.join();
    ASSERT_FALSE(polled.IsEmpty());
    EXPECT_EQ(queuedMeanwhile, 0u) << "the buffer went back to the stream while the poll bound its image";
    // Lost when no buffer is queued; else it fills the oldest queued one at once.
    Sim::FrameSpec frame;
    frame.data = {2};
    Sim::PushFrame(id, frame);
    EXPECT_EQ(Mark(polled), 1) << "the next frame was written into the polled image's buffer";
    polled = Image();
    EXPECT_TRUE(OutOfStream(0));
}

INSTANTIATE_TEST_SUITE_P(Cases, PolledImageBindTest,
                         ::testing::Values(BesideBind::ClearImages, BesideBind::PollTheRest,
                                           BesideBind::ImageCallback));

}  // namespace
