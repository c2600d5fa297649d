// Chunk data of received images: the maker's 256-byte block decoded into named values
// with an emulated gain selector, the standard chunk features of other cameras, and
// chunk lists carried over to converted images.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pushed_image_camera.h"
#include "vireon/vireon.h"

using namespace Vireon;
using imagetest::Bytes;

namespace {

constexpr std::uint32_t kStart = 0x1A2A3A4Au;
constexpr std::uint32_t kEnd = 0x9A8A7A6Au;

void Put32(Bytes& block, std::size_t offset, std::uint32_t value) { imagetest::PutLe(&block[offset], value); }

void Put16(Bytes& block, std::size_t offset, std::uint32_t value) { imagetest::PutLe(&block[offset], value, 2); }

// A block whose every field holds a value of its own, so that a field read from the
// wrong offset shows.
Bytes MakerBlock(std::uint32_t pixelFormatCode = 0x01080001u) {
    Bytes block(256, 0);
    Put32(block, 0, kStart);
    for (std::size_t offset = 8; offset <= 64; offset += 4) {
        Put32(block, offset, static_cast<std::uint32_t>(1000 + offset));
    }
    Put32(block, 40, 0x80000000u);  // gain "All": INT32_MIN
    Put32(block, 68, 0xFFFFFFFFu);  // gain "Red": -1
    Put32(block, 72, 0xFFFFFFFEu);  // gain "Blue": -2
    Put32(block, 76, 7u);           // gain "Green"
    Put16(block, 84, 0xFFFF);       // OffsetX
    Put16(block, 86, 12);
    Put16(block, 88, 640);
    Put16(block, 90, 480);
    Put32(block, 92, 0xFFFFFFFFu);  // LineCounter
    for (std::size_t offset = 96; offset <= 112; offset += 4) {
        Put32(block, offset, static_cast<std::uint32_t>(2000 + offset));
    }
    Put32(block, 116, pixelFormatCode);
    Put32(block, 120, 0xDEADBEEFu);
    Put32(block, 252, kEnd);
    return block;
}

imagetest::CameraSpec MakerCamera() {
    imagetest::CameraSpec spec;
    spec.makerChunks = true;
    return spec;
}

class MakerChunks : public ::testing::Test {
protected:
    imagetest::PushedImageCamera camera{MakerCamera()};

    void SetUp() override { camera.cam.EnableChunk("FreeformatHeader2"); }

    static std::int64_t Int(const Image& image, const char* name) {
        return image.GetChunkList()[name].GetInt();
    }
};

TEST_F(MakerChunks, EveryFieldIsDecodedFromItsOffset) {
    const Image image = camera.Push(MakerBlock());
    const std::vector<std::pair<const char*, std::int64_t>> expected = {
        {"Master0", 1008},          {"Master1", 1012},       {"Format0", 1016},     {"Format1", 1020},
        {"FormatConfig", 1024},     {"BitMode", 1028},       {"ExposureTime", 1032}, {"ExposureControl", 1036},
        {"BlackLevelRaw", 1044},    {"DigitalIO", 1048},     {"FlashDelay", 1052},  {"Trigger", 1056},
        {"TriggerDelayRaw", 1060},  {"TestImageSelector", 1064}, {"OffsetX", 65535}, {"OffsetY", 12},
        {"Width", 640},             {"Height", 480},         {"LineCounter", 4294967295LL},
        {"SubFrameLength", 2096},   {"FrameCounter", 2100},  {"UserDefined", 2104}, {"Temperature", 2108},
        {"Sequencer", 2112},        {"DataFormat", 17301505}, {"TimeStampValue", 0xDEADBEEFLL},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(Int(image, name), value) << name;
    }
    Feature& format = image.GetChunkList()["PixelFormat"];
    EXPECT_STREQ(format.GetString().c_str(), "Mono8");
    EXPECT_EQ(format.GetInt(), 17301505);
    EXPECT_FALSE(image.GetChunkList().HasFeature("ExposureTimeAbs"));
}

TEST_F(MakerChunks, UnknownPixelFormatCodeReadsUnknown) {
    const Image image = camera.Push(MakerBlock(0x12345678u));
    Feature& format = image.GetChunkList()["PixelFormat"];
    EXPECT_STREQ(format.GetString().c_str(), "unknown");
    EXPECT_EQ(format.GetInt(), 0x12345678);
}

// Switching the chunk list's gain selector gives that entry's gain from the block,
// widened with its sign; entries the block has no field for give 0.
TEST_F(MakerChunks, GainSelectorGivesTheGainOfEachEntry) {
    const Image image = camera.Push(MakerBlock());
    FeatureList& chunks = image.GetChunkList();
    ASSERT_TRUE(chunks.HasFeature("GainSelector"));
    const std::vector<std::pair<const char*, std::int64_t>> gains = {
        {"All", -2147483648LL}, {"Red", -1}, {"Blue", -2}, {"Green", 7}, {"AnalogAll", 0}, {"DigitalAll", 0}};
    for (const auto& [entry, gain] : gains) {
        chunks["GainSelector"].SetString(entry);
        EXPECT_EQ(chunks["GainRaw"].GetInt(), gain) << entry;
        EXPECT_STREQ(chunks["GainRaw"].GetString().c_str(), std::to_string(gain).c_str()) << entry;
    }
    // The camera's own selector is untouched.
    EXPECT_STREQ(camera.cam.GetFeature("GainSelector").GetString().c_str(), "All");
}

// Binding a polled image reads the entries of the camera list's "GainSelector" while another
// thread builds that feature's entry list for the first time, inside a slow call of the consumer
// library, and right after it has published the list: the polls keep their time-out, and every
// image they take has the emulated selector.
TEST_F(MakerChunks, PollsKeepTheirTimeoutWhileTheSelectorsEntryListIsBuilt) {
    namespace Sim = TARVEX2::Sim;
    constexpr std::uint32_t kTimeoutMs = 5;
    const char* const slowed = "Node::GetEnumNodeList";
    const std::uint64_t entered = Sim::CallCount(slowed, "GainSelector");
    std::atomic<int> images{0};
    std::atomic<bool> done{false};
    std::thread building([&] {
        Sim::SlowCall(slowed, 600, 1, "GainSelector", true);
        camera.cam.GetFeatureList()["GainSelector"].GetEnumValueList();
        const int before = images;
        camtest::WaitUntil([&] { return images >= before + 3; });
        done = true;
    });
    const bool inside =
        camtest::WaitUntil([&] { return Sim::CallCount(slowed, "GainSelector") > entered || done; });
    Sim::FrameSpec frame;
    frame.data = MakerBlock();
    int withoutSelector = 0;
    std::chrono::steady_clock::duration longest{};
    while (!done) {
        Sim::PushFrame(camera.id, frame);
        const auto start = std::chrono::steady_clock::now();
        const Image image = camera.cam.GetImage(kTimeoutMs);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        if (!image.IsEmpty()) {
            withoutSelector += image.GetChunkList().HasFeature("GainSelector") ? 0 : 1;
            ++images;
        }
    }
    building.join();
    ASSERT_TRUE(inside) << "the entry list was built without the slowed call";
    EXPECT_GE(images, 4) << "images bound while the list was built and after";
    EXPECT_EQ(withoutSelector, 0);
    // Far above a poll's own work, far below the slowed call.
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(longest),
              std::chrono::milliseconds(kTimeoutMs + 200));
    EXPECT_GE(camera.cam.GetFeatureList()["GainSelector"].GetEnumValueList().GetSize(), 4u);
}

TEST_F(MakerChunks, WrongMarksGiveNoChunkValues) {
    for (std::size_t offset : {std::size_t{0}, std::size_t{252}}) {
        Bytes block = MakerBlock();
        block[offset] ^= 0x01;
        const Image image = camera.Push(block);
        EXPECT_EQ(image.GetChunkList().GetSize(), 0u) << "mark at " << offset;
    }
}

TEST(MakerChunkNames, ExposureIsNamedAfterTheCamerasNode) {
    imagetest::CameraSpec spec = MakerCamera();
    TARVEX2::Sim::NodeSpec node;
    node.name = "ExposureTimeAbs";
    node.type = "IFloat";
    node.value = "100";
    spec.nodes = {node};
    imagetest::PushedImageCamera camera(spec);
    camera.cam.EnableChunk("FreeformatHeader2");
    const Image image = camera.Push(MakerBlock());
    EXPECT_EQ(image.GetChunkList()["ExposureTimeAbs"].GetInt(), 1032);
    EXPECT_FALSE(image.GetChunkList().HasFeature("ExposureTime"));
}

// A first memory block shorter than the maker's block is treated like a wrong mark: the
// decoder never reads past the buffer's memory.
TEST(MakerChunkBounds, ShortFirstSegmentGivesNoChunkValues) {
    imagetest::CameraSpec spec = MakerCamera();
    spec.width = 8;
    spec.height = 8;
    imagetest::PushedImageCamera camera(spec);
    // Chunk mode without the maker's block: the 64-byte buffer carries only the image.
    camera.cam.EnableChunk("FrameID");
    Bytes start(64, 0);
    Put32(start, 0, kStart);
    TARVEX2::Sim::FrameSpec frame;
    frame.chunks = true;
    const Image image = camera.Push(start, frame);
    ASSERT_EQ(image.GetSize(), 64u);
    EXPECT_EQ(image.GetChunkList().GetSize(), 0u);
}

TEST(StandardChunks, ChunkFeaturesOfTheBufferBecomeStoredValues) {
    imagetest::PushedImageCamera camera(imagetest::CameraSpec{});
    camera.cam.EnableChunk("FrameID");
    camera.Push(Bytes{1});
    const Image image = camera.Push(Bytes{2});
    FeatureList& chunks = image.GetChunkList();
    ASSERT_TRUE(chunks.HasFeature("ChunkFrameID"));
    EXPECT_EQ(static_cast<std::uint64_t>(chunks["ChunkFrameID"].GetInt()), image.GetBufferID());
    EXPECT_FALSE(chunks.HasFeature("GainRaw"));
}

TEST(StandardChunks, BufferWithoutChunkDataHasAnEmptyList) {
    imagetest::PushedImageCamera camera(imagetest::CameraSpec{});
    const Image image = camera.Push(Bytes{1});
    EXPECT_EQ(image.GetChunkList().GetSize(), 0u);
}

// A converted image carries a copy of the chunk list: the same names and values, and a
// switch of the copy's selector never reaches the source.
TEST_F(MakerChunks, ConvertedImageGetsAnIndependentCopy) {
    const Image image = camera.Push(MakerBlock());
    image.GetChunkList()["GainSelector"].SetString("Red");
    for (const Image& converted : {image.Convert(ZylString("Mono8")), image.Copy()}) {
        ASSERT_FALSE(converted.IsEmpty());
        FeatureList& copy = converted.GetChunkList();
        EXPECT_EQ(copy.GetSize(), image.GetChunkList().GetSize());
        EXPECT_EQ(copy["LineCounter"].GetInt(), 4294967295LL);
        EXPECT_STREQ(copy["GainSelector"].GetString().c_str(), "Red");
        EXPECT_EQ(copy["GainRaw"].GetInt(), -1);

        copy["GainSelector"].SetString("All");
        EXPECT_EQ(copy["GainRaw"].GetInt(), -2147483648LL);
        EXPECT_STREQ(image.GetChunkList()["GainSelector"].GetString().c_str(), "Red");
        EXPECT_EQ(image.GetChunkList()["GainRaw"].GetInt(), -1);

        EXPECT_EQ(converted.GetSegmentOffset(), 0u);
        EXPECT_EQ(converted.GetSegmentIndex(), 0u);
        EXPECT_FALSE(converted.IsSegmentShared());
        EXPECT_EQ(converted.GetBufferID(), image.GetBufferID());
    }
}

}  // namespace
