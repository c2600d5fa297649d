// Saving images: BMP files compared byte for byte with files built here from the
// format's layout, the camera's JPEG payload written as it is, the extension rule, and
// failures that must raise instead of leaving a short file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "image_files.h"
#include "imageproc/processor_harness.h"
#include "pushed_image_camera.h"
#include "vireon/vireon.h"

using namespace Vireon;
using imagetest::Bytes;
using imagetest::ExpectedBmp;
using imagetest::ReadFile;
using imagetest::TempFolder;
namespace fs = std::filesystem;

namespace {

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
    const Bytes payload = imagetest::JpegPayload(100);  // fits the 128-byte buffer
    const Image image = camera.PushJpeg(payload);
    ASSERT_EQ(image.GetCompression(), ZylImageCompressionJpeg);
    image.Save((folder / "shot").c_str());
    EXPECT_EQ(ReadFile(folder / "shot.jpg"), payload);
}

// The extension is appended unless the path ends with it already, whatever its case; a trace line
// names the file written when that is not the path given.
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
        camtest::TraceRecorder trace;
        image.Save((folder / c.given).c_str());
        EXPECT_TRUE(fs::exists(folder / c.written));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
        const bool renamed = std::string(c.given) != c.written;
        EXPECT_EQ(trace.Contains("Vireon::Image::Save; Saved as " + (folder / c.written)), renamed);
        EXPECT_EQ(trace.Contains("Saved as"), renamed);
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

// Runs the calls with `folder` as the current folder, where a relative path lands.
template <class Calls>
void InFolder(const fs::path& folder, Calls calls) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{previous};
    calls();
}

// A path without a file name would get a file named only by the extension (".bmp", "out/.jpg");
// one whose last part is "." or ".." names a folder and would give "..bmp" or "out/...jpg".
// Refused before anything is written, for both kinds of file.
TEST(SaveFailure, PathWithoutAFileNameWritesNothing) {
    TempFolder folder;
    fs::create_directory(folder.path / "out");
    imagetest::PushedImageCamera camera(imagetest::CameraSpec{});
    const Image bmp = camera.Push(Bytes{1, 2, 3});
    const Image jpeg = camera.PushJpeg(Bytes{0xFF, 0xD8, 0xFF, 0xD9});
    const std::string paths[] = {"",   "out/",  folder / "out/", ".",
                                 "..", "out/.", "out/..",        folder / "out/.."};
    InFolder(folder.path, [&] {
        for (const std::string& path : paths) {
            SCOPED_TRACE("path '" + path + "'");
            EXPECT_EQ(SaveFailure(bmp, path), "FileAccessException: Save not possible!");
            EXPECT_EQ(SaveFailure(jpeg, path), "FileAccessException: Save not possible!");
        }
    });
    EXPECT_TRUE(fs::is_empty(folder.path / "out"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

// The image processor reads no YCbCr422_8, which the colour camera offers: such an image converts to
// no other format and is not saved, writing nothing; Copy, and settings without a target format,
// still give its bytes.
TEST(SaveFailure, YCbCr422ImageNeitherConvertsNorSaves) {
    TempFolder folder;
    imagetest::CameraSpec spec;
    spec.kind = "bayer";
    spec.pixelFormat = "YCbCr422_8";
    spec.width = 8;
    spec.height = 2;
    imagetest::PushedImageCamera camera(spec);
    const Bytes pixels = imagetest::Ramp(8 * 2 * 2);
    const Image image = camera.Push(pixels);
    ASSERT_STREQ(image.GetPixelFormat().c_str(), "YCbCr422_8");
    for (const char* format : {"BGR8", "RGB8", "Mono8"}) {
        SCOPED_TRACE(format);
        EXPECT_TRUE(image.Convert(ZylString(format)).IsEmpty());
        ConverterSettings settings;
        settings.SetDebayerFormat(format);
        EXPECT_TRUE(image.Convert(settings).IsEmpty());
    }
    EXPECT_EQ(SaveFailure(image, folder / "shot"), "FileAccessException: Save not possible!");
    EXPECT_TRUE(fs::is_empty(folder.path));
    EXPECT_EQ(imagetest::PixelsOf(image.Copy()), pixels);
    EXPECT_EQ(imagetest::PixelsOf(image.Convert(ConverterSettings())), pixels);
}

// A missing folder, and a device that takes no bytes, raise instead of reporting a save.
TEST(SaveFailure, MissingFolderAndFullDeviceRaise) {
    TempFolder folder;
    imagetest::PushedImageCamera camera(imagetest::CameraSpec{});
    const Image bmp = camera.Push(Bytes{1, 2, 3});
    const Image jpeg = camera.PushJpeg(Bytes{0xFF, 0xD8, 0xFF, 0xD9});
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
