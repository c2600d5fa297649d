/*
 * Tests image streaming from simulated cameras: free-running and triggered frames, pushed frames
 * that are incomplete, JPEG, GenDC or chunked, segmented buffer layouts, lost frames, unplugging,
 * a header block of maker chunks, and the test pattern of every pixel format. The Streaming
 * fixture's Open loads the default world, opens the camera and its single stream, and announces
 * and queues count buffers whose memory the fixture owns. TearDown stops acquisition and empties
 * the buffer list before the Buffer objects and their memory are freed, then releases the system
 * list. In pushed mode, Sim::PushFrame hands one frame to the stream and returns whether a queued
 * buffer took it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "sim_test_support.h"

using namespace TARVEX2;

namespace {

const char* kMono = "Harlok-21000001";
const char* kColor = "Harlok-21000002";

// An open camera with its first stream and `count` announced, queued buffers of the payload size.
class Streaming : public ::testing::Test {
protected:
    void Open(const char* id, std::size_t count = 4)
    {
        Sim::LoadDefaultWorld();
        cameraId = id;
        device = simtest::Discover(id);
        ASSERT_NE(device, nullptr);
        device->Open();
        DataStreamList* streams = device->GetDataStreams();
        streams->Refresh();
        ASSERT_EQ(streams->size(), 1u);
        stream = streams->begin().get();
        stream->Open();
        Announce(count);
    }
    void Announce(std::size_t count)
    {
        // Each new block is a vector inside memory. When the outer vector grows, its inner vectors
        // move but keep their heap storage, so the pointers already handed to Buffers stay valid.
        const uint64_t payload = static_cast<uint64_t>(device->GetRemoteNode("PayloadSize")->GetInt());
        for (std::size_t i = 0; i < count; ++i) {
            memory.emplace_back(payload);
            buffers.push_back(std::make_unique<Buffer>(memory.back().data(), payload));
            stream->GetBufferList()->Add(buffers.back().get());
        }
        // Queues every announced buffer for filling.
        stream->GetBufferList()->FlushAllToInputQueue();
    }
    void TearDown() override
    {
        if (stream) {
            stream->StopAcquisition();
            stream->GetBufferList()->clear();
        }
        buffers.clear();
        SystemList::ReleaseInstance();
    }

    std::string cameraId;
    Device* device = nullptr;
    DataStream* stream = nullptr;
    std::vector<std::vector<unsigned char>> memory;
    std::vector<std::unique_ptr<Buffer>> buffers;
};

TEST_F(Streaming, FreeRunningFramesArriveWithMetadataAndMovingPixels)
{
    Open(kMono);
    stream->StartAcquisitionContinuous();
    device->GetRemoteNode("AcquisitionStart")->Execute();
    Buffer* first = stream->GetFilledBuffer(5000);
    ASSERT_NE(first, nullptr);
    // The first 64 bytes are copied before the buffer is requeued, since that memory can be filled
    // again with the next frame.
    std::vector<unsigned char> firstPixels(static_cast<unsigned char*>(first->GetImageData()),
                                           static_cast<unsigned char*>(first->GetImageData()) + 64);
    const uint64_t firstId = first->GetFrameID();
    EXPECT_EQ(first->GetWidth(), 640u);
    EXPECT_EQ(first->GetHeight(), 480u);
    EXPECT_EQ(first->GetPixelFormat(), "Mono8");
    EXPECT_EQ(first->GetImageCount(), 1u);
    EXPECT_FALSE(first->GetIsIncomplete());
    EXPECT_EQ(first->GetPayloadType(), "Image");
    first->QueueBuffer();
    Buffer* second = stream->GetFilledBuffer(5000);
    ASSERT_NE(second, nullptr);
    EXPECT_GT(second->GetFrameID(), firstId);
    EXPECT_GE(second->GetTimestamp(), first->GetTimestamp());
    // The test pattern moves, so the second frame's first 64 bytes must differ from the first
    // frame's.
    EXPECT_NE(0, std::memcmp(second->GetImageData(), firstPixels.data(), firstPixels.size()));
}

TEST_F(Streaming, ImageFormatNodesAreReadOnlyWhileAcquiring)
{
    Open(kMono);
    Node* width = device->GetRemoteNode("Width");
    EXPECT_TRUE(width->IsWriteable());
    stream->StartAcquisitionContinuous();
    // While acquiring, Width reports RO and refuses writes. After stopping, a width of 320 at
    // Mono8 gives 320 * 480 = 153600 bytes.
    EXPECT_EQ(width->GetCurrentAccessMode(), "RO");
    EXPECT_THROW(width->SetInt(320), Exceptions::AccessDeniedException);
    stream->StopAcquisition();
    width->SetInt(320);
    EXPECT_EQ(device->GetRemoteNode("PayloadSize")->GetInt(), 320 * 480);
}

TEST_F(Streaming, SoftwareTriggerFiresOneFramePerTrigger)
{
    Open(kMono);
    device->GetRemoteNode("TriggerSelector")->SetValue("FrameStart");
    device->GetRemoteNode("TriggerMode")->SetValue("On");
    device->GetRemoteNode("TriggerSource")->SetValue("Software");
    stream->StartAcquisitionContinuous();
    device->GetRemoteNode("AcquisitionStart")->Execute();
    // With the software trigger on, no frame arrives within 50 ms; one trigger then yields exactly
    // one delivered frame.
    EXPECT_EQ(stream->GetFilledBuffer(50), nullptr);
    device->GetRemoteNode("TriggerSoftware")->Execute();
    ASSERT_NE(stream->GetFilledBuffer(5000), nullptr);
    EXPECT_EQ(Sim::GetStreamReport(cameraId).delivered, 1u);
}

TEST_F(Streaming, PushedFramesCoverIncompleteMultiImageGenDcJpegAndChunks)
{
    Open(kMono);
    Sim::SetFrameSource(cameraId, Sim::FrameSource::Pushed);
    stream->StartAcquisitionContinuous();

    Sim::FrameSpec incomplete;
    incomplete.incomplete = true;
    ASSERT_TRUE(Sim::PushFrame(cameraId, incomplete));
    Buffer* b = stream->GetFilledBuffer(1000);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->GetIsIncomplete());
    b->QueueBuffer();

    Sim::FrameSpec jpeg;
    jpeg.jpeg = true;
    // The image type and length of the JPEG come from the four pushed bytes.
    jpeg.data = {0xFF, 0xD8, 0xFF, 0xD9};
    ASSERT_TRUE(Sim::PushFrame(cameraId, jpeg));
    b = stream->GetFilledBuffer(1000);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetImageType(0), "Jpeg");
    EXPECT_EQ(b->GetImageLength(0), 4u);
    EXPECT_EQ(static_cast<unsigned char*>(b->GetImageData(0))[1], 0xD8);
    b->QueueBuffer();

    Sim::FrameSpec chunked;
    chunked.genDC = true;
    chunked.chunks = true;
    ASSERT_TRUE(Sim::PushFrame(cameraId, chunked));
    b = stream->GetFilledBuffer(1000);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPayloadType(), "GenDC");
    EXPECT_NE(b->GetRegionID(0), 0u);
    ASSERT_TRUE(b->GetContainsChunk());
    // The ChunkFrameID chunk node reads the same frame id as the buffer.
    EXPECT_EQ(static_cast<uint64_t>(b->GetChunkNodeList()->GetNode("ChunkFrameID")->GetInt()), b->GetFrameID());
    b->QueueBuffer();
}

TEST_F(Streaming, SegmentedLayoutsDescribeAndFillEveryImage)
{
    Sim::LoadDefaultWorld();
    Sim::SetBufferLayout(kColor, {2, 3});
    Open(kColor, 0);
    // Open calls LoadDefaultWorld again, so the layout is set once more after it.
    Sim::SetBufferLayout(kColor, {2, 3});
    ASSERT_EQ(stream->GetSegmentCount(), 2u);
    SegmentInfo info;
    // Segment 1 holds 3 images of 640 * 480 = 307200 bytes, so its size is 921600 and image 2
    // starts at 614400. Image index 3 does not exist and gives nullptr.
    stream->GetSegmentInfo(1, &info);
    EXPECT_EQ(info.GetImageCount(), 3u);
    EXPECT_EQ(info.GetPosition(), 1u);
    const uint64_t image = 640 * 480;
    EXPECT_EQ(info.GetSize(), 3 * image);
    EXPECT_EQ(info.GetImageInfo(2)->GetImageOffset(), 2 * image);
    EXPECT_EQ(info.GetImageInfo(3), nullptr);

    std::vector<unsigned char> seg0(2 * image), seg1(3 * image);
    Buffer segmented;
    // Images are numbered across the whole buffer, so image 4 is the third image of segment 1, at
    // 2 * image bytes into seg1.
    segmented.AddSegment(0, seg0.data(), seg0.size());
    segmented.AddSegment(1, seg1.data(), seg1.size());
    stream->GetBufferList()->Add(&segmented);
    stream->GetBufferList()->FlushAllToInputQueue();
    Sim::SetFrameSource(cameraId, Sim::FrameSource::Pushed);
    stream->StartAcquisitionContinuous();
    ASSERT_TRUE(Sim::PushFrame(cameraId));
    Buffer* b = stream->GetFilledBuffer(1000);
    ASSERT_EQ(b, &segmented);
    EXPECT_EQ(b->GetImageCount(), 5u);
    EXPECT_FALSE(b->GetIsIncomplete());
    EXPECT_EQ(b->GetSegmentIndex(4), 1u);
    EXPECT_EQ(b->GetImageData(4), seg1.data() + 2 * image);
    EXPECT_EQ(b->GetPixelFormat(0), "BayerRG8");
    stream->StopAcquisition();
    stream->GetBufferList()->clear();
}

// A buffer of one block holds the segments one after another, as one with a block per segment
// holds each in its own: either way every segment and every image is found where the stream put
// it, and pushed bytes run on from segment to segment.
TEST_F(Streaming, EverySegmentAndImageIsFoundWhereTheStreamPutIt)
{
    const uint64_t image = 640 * 480;
    // Each pass builds a fresh world with Open and releases it at the end, so the two layouts do
    // not share state.
    for (const bool oneBlock : {true, false}) {
        SCOPED_TRACE(oneBlock ? "one block" : "a block per segment");
        Open(kColor, 0);
        Sim::SetBufferLayout(kColor, {2, 3});
        std::vector<unsigned char> whole(5 * image), seg0(2 * image), seg1(3 * image);
        Buffer buffer;
        if (!oneBlock) {
            buffer.AddSegment(0, seg0.data(), seg0.size());
            buffer.AddSegment(1, seg1.data(), seg1.size());
        }
        Buffer single(whole.data(), whole.size());
        Buffer& used = oneBlock ? single : buffer;
        // Where each segment should start: in one block, segment 1 starts 2 * image bytes into
        // whole; otherwise each segment starts at its own vector.
        const unsigned char* segmentAt[2] = {oneBlock ? whole.data() : seg0.data(),
                                             oneBlock ? whole.data() + 2 * image : seg1.data()};
        stream->GetBufferList()->Add(&used);
        stream->GetBufferList()->FlushAllToInputQueue();
        Sim::SetFrameSource(cameraId, Sim::FrameSource::Pushed);
        stream->StartAcquisitionContinuous();

        Sim::FrameSpec frame;
        // Five images, each filled with its own mark from 1 to 5, so a byte's value shows which
        // image landed where.
        for (unsigned char mark = 1; mark <= 5; ++mark)
            frame.data.insert(frame.data.end(), image, mark);
        ASSERT_TRUE(Sim::PushFrame(cameraId, frame));
        Buffer* b = stream->GetFilledBuffer(1000);
        ASSERT_EQ(b, &used);
        EXPECT_FALSE(b->GetIsIncomplete());
        EXPECT_EQ(b->GetSizeFilled(), 5 * image);
        ASSERT_EQ(b->GetSegmentCount(), 2u);
        EXPECT_EQ(b->GetMemPtr(0), segmentAt[0]);
        EXPECT_EQ(b->GetMemSize(0), 2 * image);
        EXPECT_EQ(b->GetMemPtr(1), segmentAt[1]);
        EXPECT_EQ(b->GetMemSize(1), 3 * image);
        for (uint32_t i = 0; i < 5; ++i) {
            const auto* data = static_cast<const unsigned char*>(b->GetImageData(i));
            // Image i must sit at its segment's start plus its offset, and its first and last
            // bytes must both carry mark i + 1.
            EXPECT_EQ(data, segmentAt[b->GetSegmentIndex(i)] + b->GetImageOffset(i)) << "image " << i;
            EXPECT_EQ(static_cast<uint32_t>(data[0]), i + 1) << "image " << i;
            EXPECT_EQ(static_cast<uint32_t>(data[image - 1]), i + 1) << "image " << i;
        }
        stream->StopAcquisition();
        stream->GetBufferList()->clear();
        SystemList::ReleaseInstance();
    }
}

// Before its first fill a buffer of one block is one segment: the whole block.
TEST(UnfilledBuffer, OneBlockIsOneSegment)
{
    std::vector<unsigned char> block(100);
    // Before the buffer's first fill, index 1 does not exist and throws OutOfRangeException.
    const Buffer buffer(block.data(), block.size());
    ASSERT_EQ(buffer.GetSegmentCount(), 1u);
    EXPECT_EQ(buffer.GetMemPtr(0), block.data());
    EXPECT_EQ(buffer.GetMemSize(0), 100u);
    EXPECT_THROW(buffer.GetMemPtr(1), Exceptions::OutOfRangeException);
}

TEST_F(Streaming, FramesWithoutQueuedBuffersAreLostAndAWaiterWakesOnStop)
{
    // With a single buffer, the first push fills it and the second has nowhere to go, so it counts
    // as lost.
    Open(kMono, 1);
    Sim::SetFrameSource(cameraId, Sim::FrameSource::Pushed);
    stream->StartAcquisitionContinuous();
    ASSERT_TRUE(Sim::PushFrame(cameraId));
    EXPECT_FALSE(Sim::PushFrame(cameraId));
    EXPECT_EQ(Sim::GetStreamReport(cameraId).lost, 1u);
    EXPECT_EQ(stream->GetBufferList()->GetAwaitDeliveryCount(), 1u);
    ASSERT_NE(stream->GetFilledBuffer(1000), nullptr);
    // A waiter with a 60 s timeout returns nullptr as soon as another thread stops acquisition.
    std::thread stopper([&] { stream->StopAcquisition(); });
    EXPECT_EQ(stream->GetFilledBuffer(60000), nullptr);
    stopper.join();
}

TEST_F(Streaming, UnplugStopsGrabbingAndADeletedBufferLeavesItsStream)
{
    Open(kMono, 2);
    stream->StartAcquisitionContinuous();
    device->GetRemoteNode("AcquisitionStart")->Execute();
    Sim::Unplug(cameraId);
    EXPECT_FALSE(stream->GetIsGrabbing());
    // Unplugging ends grabbing, and remote nodes then throw NotAvailableException.
    EXPECT_THROW(device->GetRemoteNode("Width"), Exceptions::NotAvailableException);
    // Destroying the last Buffer removes it from the stream's list, which drops from 2 to 1.
    buffers.pop_back();
    EXPECT_EQ(stream->GetBufferList()->size(), 1u);
    device->Close();
    Sim::Replug(cameraId);
    device->Open();
    EXPECT_EQ(device->GetRemoteNode("Width")->GetInt(), 640);
    // The closed device's streams are gone from its list and closed until listed and opened again.
    DataStreamList* streams = device->GetDataStreams();
    // After Close, Replug and Open, the stream list is empty and the old stream is closed, so Add
    // throws. Refresh brings back the same DataStream object.
    EXPECT_EQ(streams->size(), 0u);
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_THROW(stream->GetBufferList()->Add(buffers.front().get()), Exceptions::NotInitializedException);
    streams->Refresh();
    ASSERT_EQ(streams->At(0), stream);
    stream->Open();
    stream->GetBufferList()->Add(buffers.front().get());
    EXPECT_EQ(stream->GetBufferList()->size(), 1u);
}

} // namespace

namespace {

// Reads a little-endian 32-bit value. The top byte is cast to uint32_t before the shift by 24.
uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

TEST(MakerChunks, EveryBufferStartsWithTheMakersBlockAndTheImageFollowsIt)
{
    // The world is built by hand: one producer, one interface and one device with maker chunks and
    // a 64 x 32 sensor.
    Sim::ResetWorld();
    const std::string tl = Sim::AddProducer(Sim::ProducerSpec());
    const std::string bus = Sim::AddInterface(tl, Sim::InterfaceSpec());
    Sim::DeviceSpec spec;
    spec.serial = "55";
    spec.makerChunks = true;
    spec.sensorWidth = 64;
    spec.sensorHeight = 32;
    const std::string id = Sim::AddDevice(bus, spec);
    Device* device = simtest::Discover(id);
    ASSERT_NE(device, nullptr);
    device->Open();
    device->GetRemoteNode("GainSelector")->SetValue("Red");
    // -1 & 1023 = 1023. The same value is read back from byte 68 of the header block below.
    device->GetRemoteNode("GainRaw")->SetInt(-1 & 1023);
    device->GetRemoteNode("ChunkModeActive")->SetBool(true);
    device->GetRemoteNode("ChunkSelector")->SetValue("FreeformatHeader2");
    device->GetRemoteNode("ChunkEnable")->SetBool(true);
    const uint64_t payload = static_cast<uint64_t>(device->GetRemoteNode("PayloadSize")->GetInt());
    // The payload is a 256-byte header block plus 64 * 32 = 2048 image bytes, 2304 in all.
    EXPECT_EQ(payload, 256u + 64 * 32);

    DataStreamList* streams = device->GetDataStreams();
    streams->Refresh();
    DataStream* stream = streams->At(0);
    stream->Open();
    std::vector<unsigned char> memory(payload);
    Buffer buffer(memory.data(), memory.size());
    stream->GetBufferList()->Add(&buffer);
    stream->GetBufferList()->FlushAllToInputQueue();
    Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
    stream->StartAcquisitionContinuous();
    ASSERT_TRUE(Sim::PushFrame(id));
    ASSERT_EQ(stream->GetFilledBuffer(1000), &buffer);
    const unsigned char* block = static_cast<unsigned char*>(buffer.GetMemPtr(0));
    // The test expects fixed words at offsets 0 and 252, the value 64 as 16 bits at 88, the gain
    // 1023 at 68, the frame id at 100, and a fixed value at 116.
    EXPECT_EQ(Le32(block), 0x1A2A3A4Au);
    EXPECT_EQ(Le32(block + 252), 0x9A8A7A6Au);
    EXPECT_EQ(block[88] | (block[89] << 8), 64);
    EXPECT_EQ(Le32(block + 68), 1023u);
    EXPECT_EQ(Le32(block + 100), buffer.GetFrameID());
    EXPECT_EQ(Le32(block + 116), 0x01080001u);
    // The image starts right after the 256-byte block.
    EXPECT_EQ(buffer.GetImageData(0), memory.data() + 256);
    EXPECT_FALSE(buffer.GetIsIncomplete());
    stream->StopAcquisition();
    stream->GetBufferList()->clear();
    SystemList::ReleaseInstance();
}

} // namespace

namespace {

// Every pixel format of both standard cameras fills the whole image, and the picture moves.
TEST(Patterns, EveryPixelFormatOfTheStandardCamerasMovesFromFrameToFrame)
{
    Sim::LoadDefaultWorld();
    for (const char* id : {"Harlok-21000001", "Harlok-21000002"}) {
        Device* device = simtest::Discover(id);
        ASSERT_NE(device, nullptr);
        device->Open();
        device->GetRemoteNode("Width")->SetInt(64);
        device->GetRemoteNode("Height")->SetInt(32);
        DataStreamList* streams = device->GetDataStreams();
        streams->Refresh();
        DataStream* stream = streams->At(0);
        stream->Open();
        Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
        NodeMap* formats = device->GetRemoteNode("PixelFormat")->GetEnumNodeList();
        for (auto entry = formats->begin(); entry != formats->end(); ++entry) {
            const std::string format = entry->GetName().str();
            SCOPED_TRACE(std::string(id) + " " + format);
            device->GetRemoteNode("PixelFormat")->SetValue(format.c_str());
            const auto payload = static_cast<std::size_t>(device->GetRemoteNode("PayloadSize")->GetInt());
            // Both blocks are prefilled with 0xEE so untouched memory can be detected. The two
            // pushes fill first and then second.
            std::vector<unsigned char> a(payload, 0xEE), b(payload, 0xEE);
            Buffer first(a.data(), a.size()), second(b.data(), b.size());
            stream->GetBufferList()->Add(&first);
            stream->GetBufferList()->Add(&second);
            stream->GetBufferList()->FlushAllToInputQueue();
            stream->StartAcquisitionContinuous();
            ASSERT_TRUE(Sim::PushFrame(id));
            ASSERT_TRUE(Sim::PushFrame(id));
            stream->StopAcquisition();
            EXPECT_EQ(first.GetPixelFormat(), format.c_str());
            EXPECT_EQ(first.GetImageLength(), payload);
            // Differing buffers show the pattern moved between frames. The count check shows at
            // least one byte was written.
            EXPECT_NE(a, b) << "the pattern does not move";
            EXPECT_NE(std::count(a.begin(), a.end(), 0xEE), static_cast<long>(a.size())) << "nothing written";
            EXPECT_FALSE(first.GetIsIncomplete());
            // The list is cleared for each format, since the payload size and the local buffers
            // change from format to format.
            stream->GetBufferList()->clear();
        }
        device->Close();
    }
    SystemList::ReleaseInstance();
}

} // namespace
