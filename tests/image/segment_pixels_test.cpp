// Pixels of images in buffers with several segments: every image of every segment, in
// internal buffers and in user buffers of one block or one block per segment, polled or
// delivered to a callback, has its own bytes, in its data, a copy, a conversion and a file.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "image_files.h"
#include "imageproc/processor_harness.h"
#include "pushed_image_camera.h"
#include "vireon/vireon.h"

using namespace Vireon;
using imagetest::Bytes;

namespace {

constexpr std::uint32_t kWidth = 16;
constexpr std::uint32_t kHeight = 8;
// One byte per Mono8 pixel, so each image takes 16 × 8 = 128 bytes, and every segment offset and
// size checked below is a multiple of it.
constexpr std::uint64_t kImageBytes = kWidth * kHeight;  // Mono8

// Where the camera streams: its own memory, one test-owned block for the whole buffer, or one
// test-owned block per segment.
enum class Buffers { Internal, UserBlock, UserSegments };
enum class Delivery { Polling, Callback };

struct Case {
    std::vector<std::uint32_t> layout;
    Buffers buffers;
    Delivery delivery;
};

// Google Test prints a failing parameter with this; only the layout is shown, e.g. "layout 1 2".
void PrintTo(const Case& c, std::ostream* out) {
    *out << "layout";
    for (std::uint32_t images : c.layout) {
        *out << ' ' << images;
    }
}

// Builds the instance name from all three fields, e.g. layout {1, 2}, UserSegments, Callback gives
// "Layout12UserSegmentsCallback".
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = "Layout";
    for (std::uint32_t images : info.param.layout) {
        name += std::to_string(images);
    }
    const char* buffers[] = {"Internal", "UserBlock", "UserSegments"};
    // Indexes by the enum's value, so the array must list names in the enum's order.
    name += buffers[static_cast<int>(info.param.buffers)];
    name += info.param.delivery == Delivery::Polling ? "Polled" : "Callback";
    return name;
}

// Keeps every image the camera delivers to it.
class CollectingCallback : public ZylImageCallback {
public:
    // Runs on the camera's callback thread, so the push and the wake-up happen under the same
    // mutex that WaitFor holds.
    void ImageCallback(const Image& image) override {
        std::lock_guard<std::mutex> lock(mutex);
        images.push_back(image);
        arrived.notify_all();
    }

    std::vector<Image> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // Gives up after 10 seconds and returns whatever has arrived, so a shortfall shows up as
        // the size assertion failing in the test.
        arrived.wait_for(lock, std::chrono::seconds(10), [&] { return images.size() >= count; });
        return images;
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Image> images;
};

class SegmentPixels : public ::testing::TestWithParam<Case> {
protected:
    static imagetest::CameraSpec Spec() {
        imagetest::CameraSpec spec;
        spec.pixelFormat = "Mono8";
        spec.width = kWidth;
        spec.height = kHeight;
        spec.layout = GetParam().layout;
        return spec;
    }

    std::uint32_t ImageCount() const {
        // Total images per pushed frame, e.g. layout {1, 2} gives 3 and {2, 2} gives 4.
        return std::accumulate(GetParam().layout.begin(), GetParam().layout.end(), 0u);
    }

    // Streams into memory of the test when the case asks for it.
    void UseUserBuffer() {
        if (GetParam().buffers == Buffers::Internal) {
            return;
        }
        if (GetParam().buffers == Buffers::UserBlock) {
            // A single block for every image, e.g. layout {2, 2} gives 4 × 128 = 512 bytes.
            memory.emplace_back(ImageCount() * kImageBytes);
            buffer.RegisterMemory(memory.back().data(), memory.back().size());
        } else {
            memory.reserve(GetParam().layout.size());
            for (std::uint32_t segment = 0; segment < GetParam().layout.size(); ++segment) {
                memory.emplace_back(GetParam().layout[segment] * kImageBytes);
                // Segment `segment` gets its own block of layout[segment] × 128 bytes.
                buffer.RegisterSegment(memory.back().data(), memory.back().size(), segment);
            }
        }
        camera.cam.AddUserBuffer(&buffer).SetUserBufferMode(true);
        // An assertion inside a void helper only returns from it; the test wraps the call in
        // ASSERT_NO_FATAL_FAILURE so a failure here stops the test.
        ASSERT_TRUE(camera.cam.IsStreaming());
    }

    // The images of one pushed frame, in the order the camera hands them out.
    std::vector<Image> Receive(const Bytes& payload) {
        // The callback is enabled before the frame is pushed, so that none of its images is
        // missed.
        if (GetParam().delivery == Delivery::Callback) {
            camera.cam.EnableImageCallback(callback);
        }
        TARVEX2::Sim::FrameSpec frame;
        frame.data = payload;
        EXPECT_TRUE(TARVEX2::Sim::PushFrame(camera.id, frame));
        std::vector<Image> images;
        if (GetParam().delivery == Delivery::Callback) {
            images = callback.WaitFor(ImageCount());
            camera.cam.DisableImageCallback();
        } else {
            // Each poll waits up to 5000 ms, one call per image of the frame.
            for (std::uint32_t i = 0; i < ImageCount(); ++i) {
                images.push_back(camera.cam.GetImage(5000));
            }
        }
        return images;
    }

    // A raised save becomes a failure plus empty bytes, so the comparison fails and the loop still
    // checks later images; Save appends ".bmp" to the name.
    static Bytes Saved(const Image& image, const imagetest::TempFolder& folder, const std::string& name) {
        try {
            image.Save((folder / name).c_str());
        } catch (const ZylException& e) {
            ADD_FAILURE() << name << ": " << e.GetDescription();
            return {};
        }
        return imagetest::ReadFile(folder / (name + ".bmp"));
    }

    imagetest::PushedImageCamera camera{Spec()};
    std::vector<Bytes> memory;  // the user buffer's blocks
    BufferBase buffer;
    CollectingCallback callback;
};

TEST_P(SegmentPixels, EveryImageHasItsOwnBytes) {
    ASSERT_NO_FATAL_FAILURE(UseUserBuffer());
    std::vector<Bytes> expected;
    Bytes payload;
    for (std::uint32_t i = 0; i < ImageCount(); ++i) {
        // A different seed per image keeps the images' bytes apart. The payload is their
        // concatenation, so image i starts at byte i × 128 of the frame.
        expected.push_back(imagetest::Ramp(kImageBytes, 11 + 50 * i));
        payload.insert(payload.end(), expected.back().begin(), expected.back().end());
    }
    const std::vector<Image> images = Receive(payload);
    ASSERT_EQ(images.size(), ImageCount());

    imagetest::TempFolder folder;
    TARVEX2::ImageProcessor processor;
    std::uint32_t segment = 0;
    std::uint32_t inSegment = 0;  // index of the image within its segment
    for (std::uint32_t i = 0; i < ImageCount(); ++i, ++inSegment) {
        // Moves to the next segment once the current one is full. For layout {1, 2}, image 1 finds
        // inSegment 1 == layout[0], giving segment 1, offset 0; image 2 is at segment 1, offset
        // 128.
        while (inSegment == GetParam().layout[segment]) {
            ++segment;
            inSegment = 0;
        }
        SCOPED_TRACE("image " + std::to_string(i));
        const Image& image = images[i];
        ASSERT_FALSE(image.IsEmpty());
        EXPECT_EQ(image.GetImageIndex(), i);
        EXPECT_EQ(image.GetSize(), kImageBytes);
        EXPECT_EQ(image.GetSegmentIndex(), segment);
        EXPECT_EQ(image.GetSegmentOffset(), inSegment * kImageBytes);
        EXPECT_EQ(image.GetSegmentSize(), GetParam().layout[segment] * kImageBytes);
        EXPECT_EQ(imagetest::PixelsOf(image), expected[i]);
        EXPECT_EQ(imagetest::PixelsOf(image.Copy()), expected[i]);
        // Compared against the test processor's own Mono8-to-BGR8 conversion of the same bytes.
        EXPECT_EQ(imagetest::PixelsOf(image.Convert(ZylString("BGR8"))),
                  imageproc_test::Convert(processor, expected[i], kWidth, kHeight, "Mono8", "BGR8"));
        EXPECT_EQ(Saved(image, folder, "image" + std::to_string(i)),
                  imagetest::ExpectedBmp(expected[i], kWidth, kHeight, false));
    }
}

// 4 layouts × 3 buffer kinds × 2 deliveries give 24 instances.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const std::vector<std::uint32_t>& layout :
         {std::vector<std::uint32_t>{1}, {1, 1}, {1, 2}, {2, 2}}) {
        for (Buffers buffers : {Buffers::Internal, Buffers::UserBlock, Buffers::UserSegments}) {
            for (Delivery delivery : {Delivery::Polling, Delivery::Callback}) {
                cases.push_back({layout, buffers, delivery});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, SegmentPixels, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
