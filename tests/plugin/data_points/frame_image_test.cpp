/*
 * Calls Frame::ImageCallback and publishError directly with fake images, with no camera or host.
 * FakeImage hands back whatever format, size and data pointer a case gives, with a fixed timestamp
 * of 4242. The fixture builds a Camera with empty siblings and a Frame on it, realizes the Frame,
 * and reads back its current state and metadata. The cases cover a good image, malformed images,
 * an empty image, an error published directly and a run of changing formats. Together they check
 * that every failure publishes error text with an empty value and clears the metadata.
 */
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <solvane/skill/ElementFactory.h>

#include "plugin/Camera.h"
#include "plugin/Frame.h"
#include "vireon/Image.h"
#include "vireon/ZylString.h"

namespace solvane::plugins::kestrovan {
namespace {

// An image as the camera library could hand one over, including ones that no camera should.
class FakeImage : public Vireon::Image {
public:
    // Stores the pointer and does not copy the bytes, so the buffer the caller passes must live as
    // long as the image is used. In the tests it is a vector in the fixture or the test.
    FakeImage(std::string format, std::uint64_t width, std::uint64_t height, std::uint64_t size, const void* data)
        : format_(std::move(format)), width_(width), height_(height), size_(size), data_(data) {}

    std::uint64_t GetWidth() const override { return width_; }
    std::uint64_t GetHeight() const override { return height_; }
    std::uint64_t GetSize() const override { return size_; }
    Vireon::ZylString GetPixelFormat() const override { return Vireon::ZylString(format_.c_str()); }
    // const_cast only matches the interface's non-const return type.
    void* GetImageData() const override { return const_cast<void*>(data_); }
    // Fixed, so a test can check that a published image's timestamp reaches metaData() as 4242.
    std::uint64_t GetTimestamp() const override { return 4242; }

private:
    std::string format_;
    std::uint64_t width_, height_, size_;
    const void* data_;
};

class FrameImageTest : public ::testing::Test {
protected:
    skill::ElementFactory factory;
    // Made with empty Siblings. frame is declared after camera, so it is built from a camera that
    // already exists.
    std::shared_ptr<Camera> camera = factory.make<Camera>(std::make_shared<const Camera::Siblings>());
    std::shared_ptr<Frame> frame = factory.make<Frame>(*camera);
    // 64 bytes of 0x3C fill exactly one 8 × 8 Mono8 image.
    std::vector<unsigned char> pixels = std::vector<unsigned char>(64, 0x3C);

    void SetUp() override { frame->realize(); }

    // Reads the error text of the Frame's current published state.
    std::string Error() const { return frame->readState().current()->error; }

    // The metadata describes the published value: none for an error.
    void ExpectNoMetadata() const {
        const auto metaData = frame->metaData();
        EXPECT_EQ(metaData->width, 0u);
        EXPECT_EQ(metaData->height, 0u);
        EXPECT_EQ(metaData->pixelFormat, "");
        EXPECT_EQ(metaData->timestamp, 0u);
    }
};

TEST_F(FrameImageTest, PublishesAGoodImage) {
    // 8 × 8 Mono8 needs 64 bytes, the size given. The checks on size and on the last byte show
    // that the pixels came through in full.
    frame->ImageCallback(FakeImage("Mono8", 8, 8, 64, pixels.data()));
    const auto state = frame->readState().current();
    EXPECT_EQ(state->error, "");
    ASSERT_EQ(state->value.pixels().size(), 64u);
    EXPECT_EQ(state->value.pixels()[63], std::byte{0x3C});
    EXPECT_EQ(frame->metaData()->timestamp, 4242u);
    EXPECT_EQ(frame->metaData()->pixelFormat, "Mono8");
}

struct BadImage {
    const char* name;
    const char* format;
    std::uint64_t width, height, size;
    bool nullData;
    const char* error;
};

void PrintTo(const BadImage& image, std::ostream* out) { *out << image.name; }

class FrameBadImageTest : public FrameImageTest, public ::testing::WithParamInterface<BadImage> {};

// None of these may copy, allocate what it does not fill, or end the process; each publishes
// its text and clears the metadata of the image before.
TEST_P(FrameBadImageTest, PublishesTheErrorWithoutMetadata) {
    // A good image goes first, so the bad one is seen clearing metadata that was set rather than
    // metadata already empty.
    frame->ImageCallback(FakeImage("Mono8", 8, 8, 64, pixels.data()));
    const BadImage& bad = GetParam();
    frame->ImageCallback(FakeImage(bad.format, bad.width, bad.height, bad.size, bad.nullData ? nullptr : pixels.data()));
    EXPECT_EQ(Error(), bad.error);
    EXPECT_TRUE(frame->readState().current()->value.empty());
    ExpectNoMetadata();
}

constexpr std::uint64_t k2Pow32 = std::uint64_t{1} << 32;

// SizeTooLarge: Mono16 at 8 × 8 needs 128 bytes, but the size says 64. SizeTooSmall is off by one
// byte, and NullDataWithSize claims 64 bytes behind a null pointer. NoLayout's expected text names
// the format as Mono8s.
INSTANTIATE_TEST_SUITE_P(
    Images, FrameBadImageTest,
    ::testing::Values(
        BadImage{"NullDataWithSize", "Mono8", 8, 8, 64, true, "internal error: image size mismatch"},
        BadImage{"SizeTooSmall", "Mono8", 8, 8, 63, false, "internal error: image size mismatch"},
        BadImage{"SizeTooLarge", "Mono16", 8, 8, 64, false, "internal error: image size mismatch"},
        // (2^32 + 1)^2 wraps to 2^33 + 1 in 64 bits: a wrapped product would match the size.
        BadImage{"ProductWraps", "Mono8", k2Pow32 + 1, k2Pow32 + 1, 2 * k2Pow32 + 1, false,
                 "internal error: image size mismatch"},
        BadImage{"UnknownFormat", "Mono9", 8, 8, 64, false, "not supported GenICam pixel format string Mono9"},
        BadImage{"NoLayout", "Mono8Signed", 8, 8, 64, false, "pixel format Mono8s is not supported by Solvane"}),
    [](const ::testing::TestParamInfo<BadImage>& info) { return std::string(info.param.name); });

TEST_F(FrameImageTest, EmptyImageIsNotPublishedAsAValue) {
    // A 0 × 0 image with no data publishes some error and no value; the exact text is not fixed
    // here.
    frame->ImageCallback(FakeImage("Mono8", 0, 0, 0, nullptr));
    EXPECT_NE(Error(), "");
    EXPECT_TRUE(frame->readState().current()->value.empty());
}

TEST_F(FrameImageTest, PublishErrorClearsTheMetadata) {
    frame->ImageCallback(FakeImage("Mono8", 8, 8, 64, pixels.data()));
    // A directly published error replaces the good image's state and clears its metadata just as a
    // bad image does.
    frame->publishError(TimePoint::clock::now(), "gone");
    EXPECT_EQ(Error(), "gone");
    ExpectNoMetadata();
}

// The camera changes its format between images: each image gets the name and layout of its own
// format, also after a format that could not be published.
TEST_F(FrameImageTest, EveryImageGetsTheLayoutOfItsOwnFormat) {
    struct Step {
        const char* format;
        std::uint64_t size;
        const char* name;  // published pixel format; null: an error is published
        data::Image::ColorSpace space;
        data::Image::ColorDepth depth;
    };
    using Space = data::Image::ColorSpace;
    using Depth = data::Image::ColorDepth;
    // Mono8 repeats to show that a format carries over unchanged. Mono9 cannot be published and
    // sits between BayerRG8 and Mono12, so the next image must not inherit anything from it.
    // Mono12 takes 8 × 8 × 2 = 128 bytes.
    const Step steps[] = {
        {"Mono8", 64, "Mono8", Space::kGray, Depth::k8Bit},
        {"Mono8", 64, "Mono8", Space::kGray, Depth::k8Bit},
        {"BayerRG8", 64, "BayerRG8", Space::kBayerRG, Depth::k8Bit},
        {"Mono9", 64, nullptr, Space::kGray, Depth::k8Bit},
        {"Mono12", 128, "Mono12", Space::kGray, Depth::k12Bit},
        {"Mono8", 64, "Mono8", Space::kGray, Depth::k8Bit},
    };
    // 128 bytes cover the largest step; steps of size 64 use only the first half.
    std::vector<unsigned char> bytes(128, 0x11);
    for (const Step& step : steps) {
        frame->ImageCallback(FakeImage(step.format, 8, 8, step.size, bytes.data()));
        const auto state = frame->readState().current();
        // For a failed step only a non-empty error is required; its layout checks are skipped.
        if (step.name == nullptr) {
            EXPECT_NE(state->error, "") << step.format;
            continue;
        }
        EXPECT_EQ(state->error, "") << step.format;
        EXPECT_EQ(frame->metaData()->pixelFormat, step.name);
        EXPECT_EQ(state->value.colorSpace(), step.space) << step.format;
        EXPECT_EQ(state->value.colorDepth(), step.depth) << step.format;
        EXPECT_EQ(state->value.pixels().size(), step.size) << step.format;
    }
}

}  // namespace
}  // namespace solvane::plugins::kestrovan
