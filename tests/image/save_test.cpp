// Saving images: BMP files compared byte for byte with files built here from the
// format's layout, the camera's JPEG payload written as it is, the extension rule, and
// failures that must raise instead of leaving a short file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imageproc/processor_harness.h"
#include "pushed_image_camera.h"
#include "vireon/vireon.h"

using namespace Vireon;
using imagetest::Bytes;
namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path = fs::temp_directory_path() /
               ("vireon_save_" + std::to_string(::getpid()) + "_" + test->test_suite_name() + "_" + test->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }

    fs::path path;
};

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Le(Bytes& file, std::size_t offset, std::uint32_t value, int bytes) { imagetest::PutLe(&file[offset], value, bytes); }

// The BMP file of `pixels` (rows top first, tightly packed), written out field by field.
Bytes ExpectedBmp(const Bytes& pixels, std::uint32_t width, std::uint32_t height, bool colour) {
    const std::uint32_t row = width * (colour ? 3 : 1);
    const std::uint32_t padded = (row + 3) / 4 * 4;
    const std::uint32_t offset = colour ? 54 : 54 + 1024;
    Bytes file(offset + height * padded, 0);
    file[0] = 'B';
    file[1] = 'M';
    Le(file, 2, static_cast<std::uint32_t>(file.size()), 4);
    Le(file, 10, offset, 4);
    Le(file, 14, 40, 4);
    Le(file, 18, width, 4);
    Le(file, 22, height, 4);
    Le(file, 26, 1, 2);
    Le(file, 28, colour ? 24 : 8, 2);
    if (!colour) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            Le(file, 54 + 4 * i, i | i << 8 | i << 16, 4);
        }
    }
    for (std::uint32_t line = 0; line < height; ++line) {
        const auto from = pixels.begin() + static_cast<std::ptrdiff_t>((height - 1 - line) * row);
        std::copy(from, from + row, file.begin() + static_cast<std::ptrdiff_t>(offset + line * padded));
    }
    return file;
}

// Widths 4 to 7 cover every amount of row padding, for colour and grey files.
TEST(SaveBmp, FilesMatchTheFormatByteForByte) {
    struct Case {
        const char* kind;
        const char* format;
        std::uint32_t width;
        std::size_t fileSize;
    };
    const Case cases[] = {
        {"bayer", "BGR8", 4, 54 + 2 * 12}, {"bayer", "BGR8", 5, 86},       {"bayer", "BGR8", 6, 54 + 2 * 20},
        {"bayer", "BGR8", 7, 54 + 2 * 24}, {"mono", "Mono8", 4, 1078 + 8}, {"mono", "Mono8", 5, 1094},
        {"mono", "Mono8", 6, 1078 + 16},   {"mono", "Mono8", 7, 1078 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " width " + std::to_string(c.width));
        TempFolder folder;
        imagetest::CameraSpec spec;
        spec.kind = c.kind;
        spec.pixelFormat = c.format;
        spec.width = c.width;
        spec.height = 2;
        imagetest::PushedImageCamera camera(spec);
        const bool colour = std::string(c.format) == "BGR8";
        const Bytes pixels = imagetest::Ramp(c.width * 2 * (colour ? 3 : 1));
        const Image image = camera.Push(pixels);
        image.Save((folder / "shot").c_str());
        const Bytes file = ReadFile(folder / "shot.bmp");
        EXPECT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(file, ExpectedBmp(pixels, c.width, 2, colour));
    }
}

TEST(SaveBmp, Mono12IsSavedAsAGreyFileOfItsMono8Conversion) {
    TempFolder folder;
    imagetest::CameraSpec spec;
    spec.pixelFormat = "Mono12";
    spec.width = 8;
    spec.height = 3;
    imagetest::PushedImageCamera camera(spec);
    std::vector<std::uint16_t> words;
    for (std::uint16_t i = 0; i < 24; ++i) {
        words.push_back(static_cast<std::uint16_t>((i * 173) & 0x0FFF));
    }
    const Bytes pixels = imageproc_test::Words(words);
    const Image image = camera.Push(pixels);
    image.Save((folder / "shot").c_str());

    TARVEX2::ImageProcessor processor;
    const Bytes grey = imageproc_test::Convert(processor, pixels, 8, 3, "Mono12", "Mono8");
    const Bytes file = ReadFile(folder / "shot.bmp");
    EXPECT_EQ(file, ExpectedBmp(grey, 8, 3, false));
    ASSERT_GE(file.size(), 30u);
    EXPECT_EQ(file[10] | file[11] << 8, 1078);
    EXPECT_EQ(file[28], 8);
}

TEST(SaveBmp, ConvertedImageIsSavedFromItsOwnData) {
    TempFolder folder;
    imagetest::CameraSpec spec;
    spec.kind = "bayer";
    spec.pixelFormat = "BayerRG8";
    spec.width = 10;
    spec.height = 4;
    imagetest::PushedImageCamera camera(spec);
    const Image converted = camera.Push(imagetest::Ramp(40)).Convert(ZylString("BGR8"));
    converted.Save((folder / "colour").c_str());
    EXPECT_EQ(ReadFile(folder / "colour.bmp"), ExpectedBmp(imagetest::PixelsOf(converted), 10, 4, true));
}

TEST(SaveJpeg, PayloadIsWrittenByteIdentical) {
    TempFolder folder;
    imagetest::PushedImageCamera camera(imagetest::CameraSpec{});
    Bytes payload = imagetest::Ramp(100);  // fits the 128-byte buffer
    payload[0] = 0xFF;
    payload[1] = 0xD8;
    TARVEX2::Sim::FrameSpec frame;
    frame.jpeg = true;
    const Image image = camera.Push(payload, frame);
    ASSERT_EQ(image.GetCompression(), ZylImageCompressionJpeg);
    image.Save((folder / "shot").c_str());
    EXPECT_EQ(ReadFile(folder / "shot.jpg"), payload);
}

// The extension is appended unless the path ends with it already, whatever its case.
TEST(SaveExtension, IsAppendedUnlessPresent) {
    struct Case {
        bool jpeg;
        const char* given;
        const char* written;
    };
    const Case cases[] = {
        {false, "shot", "shot.bmp"},         {false, "shot.bmp", "shot.bmp"}, {false, "shot.BMP", "shot.BMP"},
        {false, "shot.jpg", "shot.jpg.bmp"}, {true, "shot", "shot.jpg"},
        {true, "shot.JpG", "shot.JpG"},      {true, "shot.bmp", "shot.bmp.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        TempFolder folder;
        imagetest::PushedImageCamera camera(imagetest::CameraSpec{});
        TARVEX2::Sim::FrameSpec frame;
        frame.jpeg = c.jpeg;
        const Image image = camera.Push(Bytes{0xFF, 0xD8, 0xFF, 0xD9}, frame);
        image.Save((folder / c.given).c_str());
        EXPECT_TRUE(fs::exists(folder / c.written));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    }
}

std::string SaveFailure(const Image& image, const std::string& path) {
    try {
        image.Save(path.c_str());
    } catch (const FileAccessException& e) {
        return e.GetDescription();
    }
    return "nothing raised";
}

// A missing folder, and a device that takes no bytes, raise instead of reporting a save.
TEST(SaveFailure, MissingFolderAndFullDeviceRaise) {
    TempFolder folder;
    imagetest::PushedImageCamera camera(imagetest::CameraSpec{});
    const Image bmp = camera.Push(Bytes{1, 2, 3});
    TARVEX2::Sim::FrameSpec frame;
    frame.jpeg = true;
    const Image jpeg = camera.Push(Bytes{0xFF, 0xD8, 0xFF, 0xD9}, frame);
    camtest::TraceRecorder trace;
    EXPECT_EQ(SaveFailure(bmp, folder / "missing/shot"), "FileAccessException: Save not possible!");
    EXPECT_TRUE(trace.Contains("Vireon::Image::Save;  not possible!"));
    EXPECT_EQ(SaveFailure(jpeg, folder / "missing/shot"), "FileAccessException: Save not possible!");

    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    fs::create_symlink("/dev/full", folder / "full.bmp");
    fs::create_symlink("/dev/full", folder / "full.jpg");
    EXPECT_EQ(SaveFailure(bmp, folder / "full"), "FileAccessException: Save not possible!");
    EXPECT_EQ(SaveFailure(jpeg, folder / "full"), "FileAccessException: Save not possible!");
}

TEST(SaveEmpty, WritesNothingAndRaisesNothing) {
    TempFolder folder;
    camtest::TraceRecorder trace;
    Image().Save((folder / "shot").c_str());
    EXPECT_TRUE(fs::is_empty(folder.path));
    EXPECT_TRUE(trace.Contains("Vireon::Image::Save; Image is not connected to data."));
}

}  // namespace
