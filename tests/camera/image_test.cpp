// The image value: empty images, metadata of received images, copies and the return of
// their buffer to the stream.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/pushed_camera.h"
#include "vireon/vireon.h"

using namespace Vireon;
using camtest::WaitUntil;
namespace Sim = TARVEX2::Sim;

namespace {

TEST(EmptyImage, GettersGiveDefaultsAndTraceThatNoDataIsBound) {
    camtest::TraceRecorder trace;
    Image image;
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_TRUE(image.IsLastImage());
    EXPECT_EQ(image.GetImageIndex(), 0u);
    EXPECT_EQ(image.GetBufferID(), 0u);
    EXPECT_EQ(image.GetTimestamp(), 0u);
    EXPECT_EQ(image.GetImageData(), nullptr);
    EXPECT_STREQ(image.GetPixelFormat().c_str(), "");
    EXPECT_EQ(image.GetCompression(), ZylImageCompressionNone);
    EXPECT_FALSE(image.IsSegmentShared());
    EXPECT_TRUE(trace.Contains("(empty) Image is not connected to data."));

    Image copy(image);
    const Image& alias = copy;
    copy = alias;
    EXPECT_TRUE(copy.IsEmpty());
}

class ImageTest : public camtest::PushedCameraTest {};

TEST_F(ImageTest, ReceivedImageCarriesItsMetadata) {
    Push(5);
    Image image = cam.GetImage(5000);
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(Mark(image), 5);
    EXPECT_EQ(image.GetWidth(), 64u);
    EXPECT_EQ(image.GetHeight(), 48u);
    EXPECT_STREQ(image.GetPixelFormat().c_str(), "Mono8");
    EXPECT_EQ(image.GetSize(), 64u * 48u);
    EXPECT_EQ(image.GetImageIndex(), 0u);
    EXPECT_TRUE(image.IsLastImage());
    EXPECT_EQ(image.GetCompression(), ZylImageCompressionNone);

    Push(6);
    Image next = cam.GetImage(5000);
    EXPECT_GT(next.GetBufferID(), image.GetBufferID());
}

TEST_F(ImageTest, JpegFrameReportsCompression) {
    Sim::FrameSpec frame;
    frame.jpeg = true;
    frame.data = {0xFF, 0xD8, 0xFF, 0xD9};
    ASSERT_TRUE(Sim::PushFrame(id, frame));
    EXPECT_EQ(cam.GetImage(5000).GetCompression(), ZylImageCompressionJpeg);
}

// The buffer stays out of the stream while any copy of its image lives, and goes back
// exactly once with the last one.
TEST_F(ImageTest, BufferReturnsWithTheLastCopyOfItsImage) {
    Push(1);
    auto first = std::make_unique<Image>(cam.GetImage(5000));
    Image copy(*first);
    Image assigned;
    assigned = copy;
    ASSERT_TRUE(OutOfStream(1));
    const uint64_t requeues = Sim::CallCount("Buffer::QueueBuffer");
    first.reset();
    copy = Image();
    EXPECT_EQ(Report().queued + 1, Report().announced);
    assigned = Image();
    EXPECT_TRUE(OutOfStream(0));
    EXPECT_EQ(Sim::CallCount("Buffer::QueueBuffer"), requeues + 1);
}

// An image kept across a disconnect and a new connect keeps its pixels; destroying it
// afterwards frees its buffer instead of handing it to the new stream.
TEST_F(ImageTest, ImageOutlivesTheConnection) {
    Push(9);
    Image kept = cam.GetImage(5000);
    cam.Disconnect();
    EXPECT_EQ(Mark(kept), 9);
    cam.Connect("S1");
    Push(3);
    EXPECT_EQ(Mark(cam.GetImage(5000)), 3);
    EXPECT_EQ(Mark(kept), 9);
    kept = Image();
    EXPECT_TRUE(OutOfStream(0));
}

// An image callback inside its call while another thread disconnects, stops or restarts the camera
// (a feature write): the call is not waited for, and the image it holds keeps its bytes, also
// while the next frames stream into the camera's buffers.
TEST_F(ImageTest, ACallbackKeepsItsImageThroughADisconnectStopOrRestart) {
    struct Case {
        const char* name;
        std::function<void(Cam&)> cause;
        std::function<void(Cam&)> resume;  // streams again
    };
    const Case cases[] = {
        {"Disconnect", [](Cam& c) { c.Disconnect(); }, [](Cam& c) { c.Connect("S1"); }},
        {"StopStreaming", [](Cam& c) { c.StopStreaming(); }, [](Cam& c) { c.StartStreaming(); }},
        {"Restart", [](Cam& c) { c.GetFeature("Width").SetInt(32); }, [](Cam&) {}},
    };
    // Holds its first image until released, then reads it again.
    struct Holding : ZylImageCallback {
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false;
        bool released = false;
        bool returned = false;
        std::vector<unsigned char> before;
        std::vector<unsigned char> after;

        void ImageCallback(const Image& image) override {
            std::unique_lock<std::mutex> lock(mutex);
            if (inside) {
                return;
            }
            const auto* data = static_cast<const unsigned char*>(image.GetImageData());
            before.assign(data, data + image.GetSize());
            inside = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
            data = static_cast<const unsigned char*>(image.GetImageData());
            after.assign(data, data + image.GetSize());
            returned = true;
            changed.notify_all();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Holding callback;
        cam.EnableImageCallback(callback);
        const auto pushFrames = [&](unsigned char mark, int count) {
            const std::uint64_t payload = std::stoull(Sim::GetNodeValue(id, "PayloadSize"));
            Sim::FrameSpec frame;
            frame.data.assign(payload, mark);
            for (int pushed = 0; pushed < count; ++pushed) {
                ASSERT_TRUE(Sim::PushFrame(id, frame));
                ASSERT_TRUE(WaitUntil([&] { return Report().awaitingDelivery == 0; }));
            }
        };
        pushFrames(0x5A, 1);
        {
            std::unique_lock<std::mutex> lock(callback.mutex);
            ASSERT_TRUE(
                callback.changed.wait_for(lock, std::chrono::seconds(10), [&] { return callback.inside; }));
        }
        c.cause(cam);
        {
            std::lock_guard<std::mutex> lock(callback.mutex);
            EXPECT_FALSE(callback.returned) << "the change waited for the callback";
        }
        c.resume(cam);
        // More frames than the camera has buffers: one handed back too early would be filled.
        pushFrames(0xA5, static_cast<int>(cam.GetImageBufferCount()) + 2);
        {
            std::unique_lock<std::mutex> lock(callback.mutex);
            callback.released = true;
            callback.changed.notify_all();
            ASSERT_TRUE(
                callback.changed.wait_for(lock, std::chrono::seconds(10), [&] { return callback.returned; }));
        }
        cam.DisableImageCallback();
        EXPECT_EQ(callback.before, std::vector<unsigned char>(64u * 48u, 0x5A));
        EXPECT_TRUE(callback.after == callback.before) << "the image changed under the callback";
        cam.GetFeature("Width").SetInt(64);
    }
}

// A buffer whose images could not be counted goes back to the stream without reaching the callback.
TEST_F(ImageTest, ABufferWhoseImagesCannotBeCountedGoesBackToTheStream) {
    struct Counting : ZylImageCallback {
        std::atomic<int> calls{0};
        void ImageCallback(const Image&) override { ++calls; }
    } callback;
    cam.EnableImageCallback(callback);
    Sim::FailCall("Buffer::GetImageCount", 1);
    Push(1);
    EXPECT_TRUE(OutOfStream(0));
    Push(2);
    EXPECT_TRUE(WaitUntil([&] { return callback.calls == 1; }));
    cam.DisableImageCallback();
}

class SegmentedImageTest : public camtest::PushedCameraTest {
protected:
    SegmentedImageTest() { layout = {2, 3}; }
};

TEST_F(SegmentedImageTest, ImageInfoCountsAcrossSegments) {
    EXPECT_EQ(cam.GetImagesPerBuffer(), 5u);
    ImageInfo info = cam.GetImageInfo(3);
    EXPECT_EQ(info.GetSegmentIndex(), 1u);
    EXPECT_TRUE(info.IsSegmentShared());
    try {
        cam.GetImageInfo(5);
        FAIL() << "no exception";
    } catch (const InvalidArgumentException& e) {
        EXPECT_STREQ(e.GetDescription(), "InvalidArgumentException: No image info for given index available!");
    }
}

}  // namespace
