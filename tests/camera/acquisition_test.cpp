// Counted stop and start, the image queue and polling.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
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

TEST_F(MultiImageTest, CallbackIsCalledOncePerImage) {
    struct Recording : ZylImageCallback {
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
    } callback;
    cam.EnableImageCallback(callback);
    Push(1);
    ASSERT_TRUE(WaitUntil([&] { return callback.Count() == 3; }));
    cam.DisableImageCallback();
    const std::vector<std::pair<uint64_t, bool>> expected{{0, false}, {1, false}, {2, true}};
    EXPECT_EQ(callback.seen, expected);
    EXPECT_TRUE(OutOfStream(0));
}

}  // namespace
