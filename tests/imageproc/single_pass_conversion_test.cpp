// Interleaved colour to luma, 4:2:2 YUV to colour and deep mono to Mono8 through the processor: every pixel against the
// fixed-point formulas, at sizes that end rows and runs inside vectors and images that are split over
// the worker threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "processor_harness.h"

using namespace imageproc_test;

namespace {

struct Size {
    std::uint64_t width, height;
};

// 1031 x 300 is large enough to be split over several threads at odd pixel counts.
constexpr Size kSizes[] = {{1, 1}, {2, 1}, {7, 3}, {33, 5}, {613, 9}, {1031, 300}};

Bytes RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (auto& v : b) {
        v = static_cast<std::uint8_t>(random());
    }
    // The extremes of every channel and their neighbours.
    const std::uint8_t edges[] = {0, 255, 0, 0, 255, 255, 1, 254};
    std::copy_n(edges, std::min(n, sizeof edges), b.begin());
    return b;
}

std::uint8_t Luma(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
}

// Full-range BT.601 in 16 fractional bits, as R, G, B.
void YuvPixel(int y, int u, int v, std::uint8_t rgb[3]) {
    const int U = u - 128, V = v - 128;
    rgb[0] = static_cast<std::uint8_t>(std::clamp(y + ((91881 * V + 32768) >> 16), 0, 255));
    rgb[1] = static_cast<std::uint8_t>(std::clamp(y + ((-22554 * U - 46802 * V + 32768) >> 16), 0, 255));
    rgb[2] = static_cast<std::uint8_t>(std::clamp(y + ((116130 * U + 32768) >> 16), 0, 255));
}

std::string Describe(const char* from, const char* to, Size s) {
    return std::string(from) + " -> " + to + " " + std::to_string(s.width) + "x" + std::to_string(s.height);
}

TEST(SinglePassConversion, InterleavedColourToLumaFollowsTheWeights) {
    TARVEX2::ImageProcessor processor;
    for (const Size s : kSizes) {
        const std::size_t n = s.width * s.height;
        const Bytes pixels = RandomBytes(3 * n, static_cast<unsigned>(n));
        for (const bool bgr : {false, true}) {
            const char* from = bgr ? "BGR8" : "RGB8";
            SCOPED_TRACE(Describe(from, "Mono8", s));
            Bytes expected(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t* p = pixels.data() + 3 * i;
                expected[i] = bgr ? Luma(p[2], p[1], p[0]) : Luma(p[0], p[1], p[2]);
            }
            ASSERT_EQ(Convert(processor, pixels, s.width, s.height, from, "Mono8"), expected);
        }
    }
}

TEST(SinglePassConversion, Yuv422ToColourFollowsFullRangeBt601) {
    struct Form {
        const char* name;
        int y0, u, y1, v;  // byte positions within a pair
    };
    const Form forms[] = {{"YUV422_8_UYVY", 1, 0, 3, 2}, {"YUV422_8", 0, 1, 2, 3}};
    TARVEX2::ImageProcessor processor;
    for (const Size s : kSizes) {
        const std::size_t n = s.width * s.height;
        // An odd pixel count still owns the whole last pair.
        const Bytes yuv = RandomBytes((n + 1) / 2 * 4, static_cast<unsigned>(n) + 1);
        for (const Form& f : forms) {
            for (const bool bgr : {false, true}) {
                const char* to = bgr ? "BGR8" : "RGB8";
                SCOPED_TRACE(Describe(f.name, to, s));
                Bytes expected(3 * n);
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint8_t* q = yuv.data() + 4 * (i / 2);
                    std::uint8_t rgb[3];
                    YuvPixel(q[i % 2 == 0 ? f.y0 : f.y1], q[f.u], q[f.v], rgb);
                    if (bgr) {
                        std::swap(rgb[0], rgb[2]);
                    }
                    std::copy(rgb, rgb + 3, expected.begin() + static_cast<std::ptrdiff_t>(3 * i));
                }
                ASSERT_EQ(Convert(processor, yuv, s.width, s.height, f.name, to), expected);
            }
        }
    }
}

// Bits above the depth are ignored, the top eight significant bits kept.
TEST(SinglePassConversion, DeepMonoWordsToMono8KeepTheTopBits) {
    TARVEX2::ImageProcessor processor;
    for (const int bits : {10, 12, 14, 16}) {
        const std::string from = "Mono" + std::to_string(bits);
        for (const Size s : kSizes) {
            SCOPED_TRACE(Describe(from.c_str(), "Mono8", s));
            const std::size_t n = s.width * s.height;
            const Bytes words = RandomBytes(2 * n, static_cast<unsigned>(n) + 2);
            Bytes expected(n);
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned w = words[2 * i] | (words[2 * i + 1] << 8);
                expected[i] = static_cast<std::uint8_t>((w & ((1u << bits) - 1)) >> (bits - 8));
            }
            ASSERT_EQ(Convert(processor, words, s.width, s.height, from, "Mono8"), expected);
        }
    }
}

// The four-byte layouts still go through planes: both ways must agree on every pixel.
TEST(SinglePassConversion, AgreesWithThePlanarPath) {
    TARVEX2::ImageProcessor processor;
    const Size s{613, 9};
    const std::size_t n = s.width * s.height;
    const Bytes rgb = RandomBytes(3 * n, 5);
    Bytes rgba(4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(3 * i), 3, rgba.begin() + static_cast<std::ptrdiff_t>(4 * i));
        rgba[4 * i + 3] = 0x7F;
    }
    EXPECT_EQ(Convert(processor, rgb, s.width, s.height, "RGB8", "Mono8"),
              Convert(processor, rgba, s.width, s.height, "RGBa8", "Mono8"));

    const Bytes yuv = RandomBytes((n + 1) / 2 * 4, 6);
    const Bytes bgr = Convert(processor, yuv, s.width, s.height, "YUV422_8_UYVY", "BGR8");
    const Bytes bgra = Convert(processor, yuv, s.width, s.height, "YUV422_8_UYVY", "BGRa8");
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(std::equal(bgr.begin() + static_cast<std::ptrdiff_t>(3 * i), bgr.begin() + static_cast<std::ptrdiff_t>(3 * i + 3),
                               bgra.begin() + static_cast<std::ptrdiff_t>(4 * i)))
            << "pixel " << i;
    }
}

// A colour matrix keeps 4:2:2 sources on the planar path, where it is applied.
TEST(SinglePassConversion, ColourMatrixStillAppliesToYuv) {
    TARVEX2::ImageProcessor processor;
    const Size s{33, 5};
    const std::size_t n = s.width * s.height;
    const Bytes yuv = RandomBytes((n + 1) / 2 * 4, 7);
    const Bytes rgb = Convert(processor, yuv, s.width, s.height, "YUV422_8_UYVY", "RGB8");
    const double swapRedAndBlue[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    processor.SetColorMatrix(swapRedAndBlue);
    EXPECT_EQ(Convert(processor, yuv, s.width, s.height, "YUV422_8_UYVY", "BGR8"), rgb);
}

}  // namespace
