// White-box checks of the image internals where the public interface cannot reach the
// case: the maker-block decoder on raw bytes, chunk decoding for a camera that lost its
// device, chunk-list copies that fail part-way, conversion sources, and BMP sizes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/BufferConnector.h"
#include "camera/CameraConnector.h"
#include "discovery/CTarvex2Loader.h"
#include "feature/FeatureInternal.h"
#include "feature/FeatureListInternal.h"
#include "image/BmpFile.h"
#include "image/FreeformatHeader.h"
#include "image/ImageData.h"
#include "image/ImageInfoData.h"
#include "image/ImageInternal.h"
#include "image/pushed_image_camera.h"
#include "vireon/vireon.h"

using imagetest::Bytes;

namespace {

// An image's private records, for checks the public interface cannot make.
class ImagePeek : public Vireon::Image {
public:
    explicit ImagePeek(const Vireon::Image& image) : Vireon::Image(image) {}
    ImageData& Data() const { return *imageData; }
    ImageInfoData& Info() const { return *infoData; }
};

void Put32(unsigned char* block, std::size_t offset, std::uint32_t value) { imagetest::PutLe(block + offset, value); }

Bytes ValidBlock() {
    Bytes block(256, 0);
    Put32(block.data(), 0, FreeformatHeader::kStartMark);
    Put32(block.data(), 252, FreeformatHeader::kEndMark);
    return block;
}

// --------------------------------------------------------------- decoder on raw bytes

TEST(FreeformatDecoder, ReadsLittleEndianFieldsWhereverTheBlockStarts) {
    // One byte in, so that no field is aligned.
    Bytes memory(257, 0);
    unsigned char* block = memory.data() + 1;
    Put32(block, 0, FreeformatHeader::kStartMark);
    Put32(block, 252, FreeformatHeader::kEndMark);
    Put32(block, 8, 0x01020304u);
    Put32(block, 40, 0x80000000u);
    Put32(block, 68, 0xFFFFFFFFu);
    block[84] = 0xFF;
    block[85] = 0xFF;
    Put32(block, 92, 0xFFFFFFFFu);
    Put32(block, 116, 0x0110000Du);
    const std::optional<FreeformatHeader> header = DecodeFreeformatHeader(block, 256);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->master0, 0x01020304u);
    EXPECT_EQ(header->gainAll, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(std::to_string(static_cast<std::int64_t>(header->gainAll)), "-2147483648");
    EXPECT_EQ(header->gainRed, -1);
    EXPECT_EQ(header->offsetX, 65535u);
    EXPECT_EQ(header->lineCounter, 4294967295u);
    EXPECT_STREQ(FreeformatPixelFormatName(header->dataFormat), "BayerRG10");
}

// Too short a span, even one whose marks would match, gives nothing and reads nothing past it.
TEST(FreeformatDecoder, RefusesShortSpansAndWrongMarks) {
    const Bytes block = ValidBlock();
    ASSERT_TRUE(DecodeFreeformatHeader(block.data(), block.size()).has_value());
    EXPECT_FALSE(DecodeFreeformatHeader(block.data(), 255).has_value());
    EXPECT_FALSE(DecodeFreeformatHeader(block.data(), 0).has_value());
    EXPECT_FALSE(DecodeFreeformatHeader(nullptr, 256).has_value());
    for (std::size_t offset : {std::size_t{0}, std::size_t{3}, std::size_t{252}, std::size_t{255}}) {
        Bytes wrong = block;
        wrong[offset] ^= 0x80;
        EXPECT_FALSE(DecodeFreeformatHeader(wrong.data(), wrong.size()).has_value()) << offset;
    }
}

TEST(FreeformatDecoder, NamesEveryPixelFormatCodeOfTheTable) {
    const std::vector<std::pair<std::uint32_t, const char*>> names = {
        {0x01080001u, "Mono8"},        {0x01080009u, "BayerRG8"},     {0x0108000Au, "BayerGB8"},
        {0x010C0004u, "Mono10Packed"}, {0x010C0006u, "Mono12Packed"}, {0x01100003u, "Mono10"},
        {0x01100005u, "Mono12"},       {0x0110000Du, "BayerRG10"},    {0x0110000Eu, "BayerGB10"},
        {0x01100011u, "BayerRG12"},    {0x01100012u, "BayerGB12"},    {0x020C001Eu, "YUV411Packed"},
        {0x0210001Fu, "YUV422Packed"}, {0x02180014u, "RGB8Packed"},   {0x02180015u, "BGR8Packed"},
        {0x02180020u, "YUV444Packed"}, {0u, "unknown"},               {0x01080002u, "unknown"},
    };
    for (const auto& [code, name] : names) {
        EXPECT_STREQ(FreeformatPixelFormatName(code), name) << code;
    }
}

// --------------------------------------------------------------- chunk decoding and copies

imagetest::CameraSpec MakerCamera() {
    imagetest::CameraSpec spec;
    spec.makerChunks = true;
    return spec;
}

class MakerImage : public ::testing::Test {
protected:
    imagetest::PushedImageCamera camera{MakerCamera()};
    Vireon::Image image;

    void SetUp() override {
        camera.cam.EnableChunk("FreeformatHeader2");
        Bytes block = ValidBlock();
        Put32(block.data(), 68, 0xFFFFFFFFu);
        Put32(block.data(), 72, 0xFFFFFFFEu);
        image = camera.Push(block);
        ASSERT_TRUE(image.GetChunkList().HasFeature("GainSelector"));
    }
};

// A camera whose device went away while an image was being bound raises instead of
// reaching for the device; binding reports it and hands out the image without chunks.
TEST_F(MakerImage, DecodingForACameraWithoutDeviceRaises) {
    const ImagePeek peek(image);
    const std::shared_ptr<BufferConnector> buffer = peek.Data().bufferConnector;
    ASSERT_NE(buffer, nullptr);
    const auto deviceless = CameraConnector::Make();
    ASSERT_EQ(deviceless->device, nullptr);
    ImageInternal fresh;
    EXPECT_THROW(fresh.ConnectChunks(deviceless, buffer->buffer), Vireon::NotConnectedException);
    EXPECT_EQ(fresh.GetChunkList().GetSize(), 0u);

    camtest::TraceRecorder trace;
    ImageInternal bound;
    bound.Connect(deviceless, buffer, 0, 1);
    EXPECT_TRUE(trace.Contains("connect image for device '' not possible."));
    EXPECT_EQ(bound.GetChunkList().GetSize(), 0u);
}

// Copies every value, and switches the source's selector to "Blue" on the way before
// failing, as a failing feature operation would.
class FailingListCopy : public FeatureListInternal {
public:
    void CopyFeatureValues(const Vireon::Feature& source, FeatureInternal& target) override {
        FeatureListInternal::CopyFeatureValues(source, target);
        const_cast<Vireon::Feature&>(source).SetString("Blue");
        throw std::runtime_error("copy failed");
    }
};

TEST_F(MakerImage, AFailedChunkListCopyPutsTheSourceSelectorBack) {
    const ImagePeek peek(image);
    Vireon::FeatureList& chunks = image.GetChunkList();
    chunks["GainSelector"].SetString("Red");
    FailingListCopy copy;
    EXPECT_THROW(copy.CopyList(peek.Data().chunkList), std::runtime_error);
    EXPECT_STREQ(chunks["GainSelector"].GetString().c_str(), "Red");
    EXPECT_EQ(chunks["GainRaw"].GetInt(), -1);
}

// --------------------------------------------------------------- conversion sources

// A failed conversion leaves nothing of itself in the image: no stand-in pixel data that
// would make an image on released memory look present.
TEST_F(MakerImage, AFailedConversionLeavesNoConvertedDataBehind) {
    const ImagePeek peek(image);
    EXPECT_TRUE(peek.Convert(Vireon::ZylString("NoSuchFormat")).IsEmpty());
    EXPECT_EQ(peek.Data().convertedImage, nullptr);
    Vireon::ConverterSettings settings;
    settings.SetDebayerFormat("NoSuchFormat");
    EXPECT_TRUE(peek.Convert(settings).IsEmpty());
    EXPECT_EQ(peek.Data().convertedImage, nullptr);
}

// Metadata that claims more bytes than the buffer's memory holds: the copy takes what lies
// inside the memory, and the rest of the copy stays zero.
TEST_F(MakerImage, DeepCopyNeverReadsPastTheBuffer) {
    const ImagePeek peek(image);
    const std::uint64_t real = peek.Info().size;
    ASSERT_GT(real, 0u);
    peek.Info().size = real + 4096;
    const Vireon::Image copy = peek.Copy();
    ASSERT_FALSE(copy.IsEmpty());
    ASSERT_EQ(copy.GetSize(), real + 4096);
    const auto* bytes = static_cast<const unsigned char*>(copy.GetImageData());
    EXPECT_EQ(Bytes(bytes, bytes + real), imagetest::PixelsOf(image));
    EXPECT_EQ(Bytes(bytes + real, bytes + real + 4096), Bytes(4096, 0));
}

TEST_F(MakerImage, JpegPayloadMustLieInsideItsMemory) {
    const ImagePeek peek(image);
    const std::string path = (std::filesystem::temp_directory_path() / "vireon_internal_payload").string();
    ImageInfoData info = peek.Info();
    info.size += 1;
    EXPECT_FALSE(peek.Data().SaveJpeg(path, info));
    EXPECT_FALSE(std::filesystem::exists(path + ".jpg"));

    // No data at all, with a size above 0.
    const ImageData nothing;
    EXPECT_FALSE(nothing.SaveJpeg(path, info));
    EXPECT_FALSE(std::filesystem::exists(path + ".jpg"));
}

// Without the device loader's processor, conversion by name gives an empty image while
// Copy raises, each after its level-4 line.
TEST_F(MakerImage, WithoutProcessorConvertIsEmptyAndCopyRaises) {
    const ImagePeek peek(image);
    const std::shared_ptr<CTarvex2Loader> loader = peek.Data().loader;
    peek.Data().loader.reset();
    camtest::TraceRecorder trace;
    EXPECT_TRUE(peek.Convert(Vireon::ZylString("Mono8")).IsEmpty());
    EXPECT_TRUE(trace.Contains("Vireon::Image::Convert;  to:Mono8 not possible!"));
    try {
        peek.Copy();
        ADD_FAILURE() << "Copy raised nothing";
    } catch (const Vireon::NoImageBufferException& e) {
        EXPECT_STREQ(e.GetDescription(),
                     "NoImageBufferException: Copy image not possible! Note: Copy works only with uncompressed images.");
    }
    EXPECT_TRUE(trace.Contains("Vireon::Image::Copy;  not possible!"));
    peek.Data().loader = loader;
}

// --------------------------------------------------------------- BMP sizes

TEST(BmpSizes, HeaderFieldsAreComputedWithoutWrapping) {
    const std::uint64_t side = std::numeric_limits<std::int32_t>::max();
    EXPECT_THROW(CreateBmpHeader(side + 1, 1, true), std::length_error);
    EXPECT_THROW(CreateBmpHeader(1, side + 1, false), std::length_error);
    // 40000 x 40000 x 3 bytes is above 4 GiB; in 32 bits it would wrap to a small size.
    EXPECT_THROW(CreateBmpHeader(40000, 40000, true), std::length_error);
    const BmpHeader grey = CreateBmpHeader(side, 1, false);
    EXPECT_EQ(grey.length, 1078u);
    const std::uint32_t fileSize = grey.bytes[2] | grey.bytes[3] << 8 | grey.bytes[4] << 16 |
                                   static_cast<std::uint32_t>(grey.bytes[5]) << 24;
    EXPECT_EQ(fileSize, 1078u + (side + 1));
}

TEST(BmpSizes, ASourceShorterThanItsRowsIsRefused) {
    const Bytes pixels(5 * 3 * 2 - 1, 0x11);
    EXPECT_THROW(BmpWriter(pixels.data(), pixels.size(), 5, 2, true), std::length_error);
    EXPECT_THROW(BmpWriter(nullptr, 30, 5, 2, true), std::length_error);
    EXPECT_NO_THROW(BmpWriter(pixels.data(), pixels.size(), 29, 1, false));
}

}  // namespace
