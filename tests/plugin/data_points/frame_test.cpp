/*
 * Runs the plug-in in a host against one simulated camera and checks what the Camera's Frame
 * publishes. This covers the image value, the width, height, pixel format and source time, and the
 * quality, error text and frameReady and changed counts. Each test adds a camera and loads a
 * model, either with no children or with a PixelFormat setting. It then connects, pushes marked
 * frames through Push and waits on events or text within kDeadline. The cases also cover a format
 * written while streaming, a Bayer sensor, a JPEG payload, disconnects and unplugs, and releasing
 * the model while frames still arrive.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/data_points/data_point_host.h"

namespace dptest {
namespace {

using solvane::data::Image;
using solvane::data::Quality;

// No children, yet "camera/Frame" is read in every test using this, so the Frame exists without
// being configured.
constexpr const char* kFrameOnly = "[]";
// Gives the test a "camera/format" element through which the camera's pixel format is written.
constexpr const char* kWithPixelFormat = R"([{"class": "Setting", "name": "format", "config": {"feature": "PixelFormat"}}])";

// Only three bytes are given, yet a 640 × 480 image comes back with the mark at byte 0 and 0x22 at
// byte 2. The timestamp is published as the Frame's sourceTime.
TARVEX2::Sim::FrameSpec MarkedFrame(unsigned char mark, std::uint64_t timestamp) {
    TARVEX2::Sim::FrameSpec frame;
    frame.data = {mark, 0x11, 0x22};
    frame.timestamp = timestamp;
    return frame;
}

class FrameTest : public DataPointHost {
protected:
    // The metadata describes the published value: none for an error.
    void ExpectNoMetadata() {
        // Read fails the test when an attribute holds another type, so these checks also pin the
        // types of the cleared values.
        EXPECT_EQ(Read<std::uint64_t>("camera/Frame", "width"), 0u);
        EXPECT_EQ(Read<std::uint64_t>("camera/Frame", "height"), 0u);
        EXPECT_EQ(Text("camera/Frame", "pixelFormat"), "");
        EXPECT_EQ(Read<std::uint64_t>("camera/Frame", "sourceTime"), 0u);
    }
};

// The default camera is 640 × 480 Mono8. The pushed timestamp 123456789 must come back as
// sourceTime.
TEST_F(FrameTest, Mono8ImageIsPublishedWithItsMetadata) {
    AddCamera();
    Load(kFrameOnly);
    Connect();
    Push(MarkedFrame(0xA5, 123456789));
    ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", 1));

    EXPECT_EQ(Read<std::uint64_t>("camera/Frame", "width"), 640u);
    EXPECT_EQ(Read<std::uint64_t>("camera/Frame", "height"), 480u);
    EXPECT_EQ(Text("camera/Frame", "pixelFormat"), "Mono8");
    EXPECT_EQ(Read<std::uint64_t>("camera/Frame", "sourceTime"), 123456789u);
    EXPECT_EQ(Read<Quality>("camera/Frame", "quality"), Quality::kGood);
    EXPECT_EQ(Text("camera/Frame", "error"), "");
    // Only a lower bound, as the connect may already have changed the Frame before the image.
    EXPECT_GE(Events("camera/Frame", "changed"), 1u);

    const Image image = Read<Image>("camera/Frame", "value");
    EXPECT_EQ(image.width(), 640u);
    EXPECT_EQ(image.height(), 480u);
    EXPECT_EQ(image.colorSpace(), Image::ColorSpace::kGray);
    EXPECT_EQ(image.colorDepth(), Image::ColorDepth::k8Bit);
    // ASSERT, so the indexing below is not reached on a short buffer.
    ASSERT_EQ(image.pixels().size(), 640u * 480u);
    EXPECT_EQ(image.pixels()[0], std::byte{0xA5});
    EXPECT_EQ(image.pixels()[2], std::byte{0x22});
}

// The same bytes and timestamp are pushed twice, yet the second image still counts as one more
// change. It must not share pixels with the first, which stays held as it was.
TEST_F(FrameTest, EveryImageIsANewValue) {
    AddCamera();
    Load(kFrameOnly);
    Connect();
    Push(MarkedFrame(1, 10));
    ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", 1));
    const Image first = Read<Image>("camera/Frame", "value");
    const std::uint64_t changed = Events("camera/Frame", "changed");
    Push(MarkedFrame(1, 10));
    ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", 2));
    EXPECT_FALSE(first.sharesPixelsWith(Read<Image>("camera/Frame", "value")));
    EXPECT_EQ(Events("camera/Frame", "changed"), changed + 1);
}

TEST_F(FrameTest, FormatWithoutPlatformLayoutPublishesErrorWithoutMetadata) {
    AddCamera();
    Load(kWithPixelFormat);
    Connect();
    Push(MarkedFrame(7, 555));
    ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", 1));

    // An empty error_code only means the write was accepted. The value takes effect later, hence
    // the wait on the setting's value before the next push.
    ASSERT_EQ(host->writeText("camera/format", "Mono10p"), std::error_code());
    ASSERT_TRUE(WaitText("camera/format", "value", "Mono10p")) << Text("camera/format", "writeError");
    Push(MarkedFrame(8, 666));
    // The text names Mono10p, the format in effect when the frame was pushed.
    ASSERT_TRUE(WaitText("camera/Frame", "error", "pixel format Mono10p is not supported by Solvane"));

    EXPECT_EQ(Read<Quality>("camera/Frame", "quality"), Quality::kBad);
    EXPECT_TRUE(Read<Image>("camera/Frame", "value").empty());
    ExpectNoMetadata();
    // Still 1: an image that publishes an error fires no frameReady.
    EXPECT_EQ(Events("camera/Frame", "frameReady"), 1u);

    // The next representable image publishes normally again.
    ASSERT_EQ(host->writeText("camera/format", "Mono8"), std::error_code());
    ASSERT_TRUE(WaitText("camera/format", "value", "Mono8"));
    // Once Mono8 is back, the next image publishes with its own timestamp 777 and no error.
    Push(MarkedFrame(9, 777));
    ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", 2));
    EXPECT_EQ(Text("camera/Frame", "error"), "");
    EXPECT_EQ(Read<std::uint64_t>("camera/Frame", "sourceTime"), 777u);
}

TEST_F(FrameTest, BayerImageGetsItsLayout) {
    // The "bayer" kind gives BayerRG8 at the default 640 × 480, so the value must be 640 × 480
    // bytes in the Bayer RG layout.
    AddCamera({.kind = "bayer"});  // streams BayerRG8 from the start
    Load(kFrameOnly);
    Connect();
    Push(MarkedFrame(3, 42));
    ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", 1)) << Text("camera/Frame", "error");

    EXPECT_EQ(Text("camera/Frame", "pixelFormat"), "BayerRG8");
    const Image image = Read<Image>("camera/Frame", "value");
    EXPECT_EQ(image.colorSpace(), Image::ColorSpace::kBayerRG);
    EXPECT_EQ(image.colorDepth(), Image::ColorDepth::k8Bit);
    EXPECT_EQ(image.pixels().size(), 640u * 480u);
}

TEST_F(FrameTest, JpegPayloadIsASizeMismatch) {
    AddCamera();
    Load(kFrameOnly);
    Connect();
    TARVEX2::Sim::FrameSpec jpeg;
    jpeg.jpeg = true;
    // 4096 bytes against the 640 × 480 = 307200 that Mono8 needs, so the payload is reported as a
    // size mismatch and never as an image.
    jpeg.data = std::vector<unsigned char>(4096, 0x5A);
    Push(jpeg);
    ASSERT_TRUE(WaitText("camera/Frame", "error", "internal error: image size mismatch"));
    EXPECT_EQ(Read<Quality>("camera/Frame", "quality"), Quality::kBad);
    ExpectNoMetadata();
    EXPECT_EQ(Events("camera/Frame", "frameReady"), 0u);
}

TEST_F(FrameTest, DisconnectClearsMetadataAndPublishesItsText) {
    AddCamera();
    Load(kFrameOnly);
    Connect();
    Push(MarkedFrame(1, 99));
    ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", 1));

    // runPostOperational disconnects the camera. The Frame then publishes the disconnect text and
    // drops both value and metadata.
    host->runPostOperational();
    ASSERT_TRUE(WaitText("camera/Frame", "error", "the device is not connected"));
    ExpectNoMetadata();
    EXPECT_TRUE(Read<Image>("camera/Frame", "value").empty());
}

// A connect leaves no error of the last disconnect on the Frame, before any image comes: after
// the first connect, after a disconnect of the platform's and after an unplug.
TEST_F(FrameTest, AConnectClearsTheErrorOfTheLastDisconnect) {
    AddCamera();
    Load(kFrameOnly);
    Connect();
    // Right after a connect, before any image, the Frame has neither error nor metadata.
    EXPECT_EQ(Text("camera/Frame", "error"), "") << "first connect";
    ExpectNoMetadata();

    host->runPostOperational();
    ASSERT_TRUE(WaitText("camera/Frame", "error", "the device is not connected"));
    // The Camera's state follows its Frame: until it has, a connected state is the last connect's.
    ASSERT_TRUE(camtest::WaitUntil([&] { return !Read<bool>("camera", "deviceState"); }, kDeadline));
    // runPreOperational connects again after the platform's disconnect.
    host->runPreOperational();
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(Text("camera/Frame", "error"), "") << "connect after a disconnect";

    TARVEX2::Sim::Unplug(deviceId);
    ASSERT_TRUE(camtest::WaitUntil(
        [&] {
            // runOperational is called on each pass while the state is polled, so the loss of the
            // unplugged camera shows up within the deadline.
            host->runOperational();
            return !Read<bool>("camera", "deviceState");
        },
        kDeadline));
    // The error is the camera library's exception text for the offline device.
    EXPECT_EQ(Text("camera/Frame", "error"), "NoAccessException: Device is offline!");
    TARVEX2::Sim::Replug(deviceId);
    ASSERT_TRUE(camtest::WaitUntil(
        [&] {
            // The same loop after Replug waits for the reconnect to bring deviceState back to
            // true.
            host->runOperational();
            return Read<bool>("camera", "deviceState");
        },
        kDeadline));
    EXPECT_EQ(Text("camera/Frame", "error"), "") << "connect after an unplug";
    // No frame was pushed in this test, so none of the three connects published an image.
    EXPECT_EQ(Events("camera/Frame", "frameReady"), 0u);
}

// The platform lets its elements go while the camera still streams; the image-callback thread
// must never reach a released Frame (AddressSanitizer shows it).
TEST_F(FrameTest, ReleasingTheModelWhileStreamingIsClean) {
    // A free-running camera at 500 images per second streams without Push. Waiting for 5
    // frameReady events makes sure the callback thread is delivering before the model is released.
    AddCamera({.frames = TARVEX2::Sim::FrameSource::Camera, .frameRate = 500.0, .width = 64, .height = 48});
    Load(kFrameOnly);
    Connect();
    ASSERT_TRUE(WaitEvents("camera/Frame", "frameReady", 5));
    host->releaseModel();
    EXPECT_TRUE(host->elementPaths().empty());
}

}  // namespace
}  // namespace dptest
