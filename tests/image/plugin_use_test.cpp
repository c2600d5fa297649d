// What the automation plug-in relies on of images: inside an image callback it reads the
// size, pixel format, data and time stamp of the image it is handed and copies the data out.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "pushed_image_camera.h"
#include "vireon/vireon.h"

using namespace Vireon;
using imagetest::Bytes;

namespace {

// Copies what a plug-in frame copies, on the image-callback thread.
class CopyingCallback : public ZylImageCallback {
public:
    void ImageCallback(const Image& image) override {
        std::lock_guard<std::mutex> lock(mutex);
        width = image.GetWidth();
        height = image.GetHeight();
        format = image.GetPixelFormat().c_str();
        size = image.GetSize();
        timestamp = image.GetTimestamp();
        pixels = imagetest::PixelsOf(image);
        ++calls;
    }

    int Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    std::mutex mutex;
    std::uint64_t width = 0, height = 0, size = 0, timestamp = 0;
    std::string format;
    Bytes pixels;
    int calls = 0;
};

TEST(PluginUse, CallbackImageGivesSizeFormatDataAndTimestamp) {
    imagetest::CameraSpec spec;
    spec.pixelFormat = "Mono12";
    spec.width = 16;
    spec.height = 4;
    imagetest::PushedImageCamera camera(spec);
    CopyingCallback callback;
    camera.cam.EnableImageCallback(callback);
    TARVEX2::Sim::FrameSpec frame;
    frame.data = imagetest::Ramp(16 * 4 * 2);
    frame.timestamp = 123456789;
    ASSERT_TRUE(TARVEX2::Sim::PushFrame(camera.id, frame));
    ASSERT_TRUE(camtest::WaitUntil([&] { return callback.Calls() == 1; }));
    camera.cam.DisableImageCallback();

    std::lock_guard<std::mutex> lock(callback.mutex);
    EXPECT_EQ(callback.width, 16u);
    EXPECT_EQ(callback.height, 4u);
    EXPECT_EQ(callback.format, "Mono12");
    EXPECT_EQ(callback.size, 16u * 4u * 2u);
    EXPECT_EQ(callback.timestamp, 123456789u);
    EXPECT_EQ(callback.pixels, frame.data);
}

TEST(PluginUse, ImageWithoutDataGivesNullAndSaysSo) {
    camtest::TraceRecorder trace;
    const Image image;
    EXPECT_EQ(image.GetImageData(), nullptr);
    EXPECT_EQ(image.GetTimestamp(), 0u);
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_TRUE(trace.Contains("Vireon::Image::GetImageData; (empty) Image is not connected to data."));
    EXPECT_TRUE(trace.Contains("Vireon::Image::GetTimestamp; (empty) Image is not connected to data."));
}

}  // namespace
