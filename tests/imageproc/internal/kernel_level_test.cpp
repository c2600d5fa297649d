// The single-pass colour kernels on every instruction level this machine runs, against the fixed-point
// formulas written out here: every level must give the same bytes as the scalar code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CpuLevel.h"
#include "InterleavedLuma.h"
#include "PackedYuv.h"

namespace {

using TARVEX2::imageproc::ChannelOrder;
using TARVEX2::imageproc::CpuLevel;
using TARVEX2::imageproc::YuvOrder;
using Bytes = std::vector<std::uint8_t>;

// Only the levels that CpuSupports accepts on this machine, scalar first and then the wider
// vectors, so each test runs every kernel the host can execute and skips the rest.
std::vector<CpuLevel> Levels() {
    std::vector<CpuLevel> levels;
    for (CpuLevel l : {CpuLevel::Scalar, CpuLevel::Avx2, CpuLevel::Avx512}) {
        if (TARVEX2::imageproc::CpuSupports(l)) {
            levels.push_back(l);
        }
    }
    return levels;
}

// Label for SCOPED_TRACE; any level other than Scalar and Avx2 is reported as avx512.
std::string Name(CpuLevel level) {
    switch (level) {
        case CpuLevel::Scalar:
            return "scalar";
        case CpuLevel::Avx2:
            return "avx2";
        default:
            return "avx512";
    }
}

// Reference luma in 16 fractional bits. The weights sum to 65536, so grey stays grey, and adding
// 32768 before the shift rounds to nearest. For pure red, (19595·255 + 32768) >> 16 = 76.
std::uint8_t ExpectedLuma(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
}

// Reference full-range conversion of one Y, U, V triple, each channel rounded the same way and
// clamped to 0..255. For Y = 76, U = 85, V = 255: V becomes 127, (91881·127 + 32768) >> 16 = 178,
// so R = 254.
void ExpectedYuvPixel(int y, int u, int v, std::uint8_t rgb[3]) {
    const int U = u - 128, V = v - 128;
    const int r = y + ((91881 * V + 32768) >> 16);
    const int g = y + ((-22554 * U - 46802 * V + 32768) >> 16);
    const int b = y + ((116130 * U + 32768) >> 16);
    rgb[0] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
    rgb[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
    rgb[2] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
}

// For Bgr the first and third bytes of each pixel trade places before the weights apply.
Bytes ExpectedLumaOf(const Bytes& pixels, ChannelOrder order) {
    Bytes out(pixels.size() / 3);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* p = pixels.data() + 3 * i;
        out[i] = order == ChannelOrder::Rgb ? ExpectedLuma(p[0], p[1], p[2]) : ExpectedLuma(p[2], p[1], p[0]);
    }
    return out;
}

Bytes ExpectedColorOf(const Bytes& yuv, std::size_t n, YuvOrder source, ChannelOrder target) {
    // Byte positions inside a four-byte pair: UYVY gives Y0 = 1, U = 0, Y1 = 3, V = 2, and YUYV
    // gives Y0 = 0, U = 1, Y1 = 2, V = 3.
    const int y0 = source == YuvOrder::Uyvy ? 1 : 0, u = 1 - y0, y1 = y0 + 2, v = u + 2;
    Bytes out(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // Pixels 2k and 2k + 1 share the U and V of pair k and differ only in which Y they read.
        const std::uint8_t* q = yuv.data() + 4 * (i / 2);
        std::uint8_t rgb[3];
        ExpectedYuvPixel(q[i % 2 == 0 ? y0 : y1], q[u], q[v], rgb);
        if (target == ChannelOrder::Bgr) {
            std::swap(rgb[0], rgb[2]);
        }
        std::copy(rgb, rgb + 3, out.begin() + static_cast<std::ptrdiff_t>(3 * i));
    }
    return out;
}

// The same seed always gives the same bytes, so a failure repeats; each byte is the low eight bits
// of one generator output.
Bytes RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (auto& v : b) {
        v = static_cast<std::uint8_t>(random());
    }
    return b;
}

// Every (R, G, B) once, so every rounding edge of the weights is met.
TEST(LumaKernel, EveryColourOnEveryLevel) {
    // 16,777,216 pixels of three bytes each. The low byte of c goes to the first channel, so
    // reading the buffer as either RGB or BGR still meets every colour.
    Bytes pixels(3u << 24);
    for (std::uint32_t c = 0; c < (1u << 24); ++c) {
        pixels[3 * c] = static_cast<std::uint8_t>(c);
        pixels[3 * c + 1] = static_cast<std::uint8_t>(c >> 8);
        pixels[3 * c + 2] = static_cast<std::uint8_t>(c >> 16);
    }
    for (ChannelOrder order : {ChannelOrder::Rgb, ChannelOrder::Bgr}) {
        const Bytes expected = ExpectedLumaOf(pixels, order);
        for (CpuLevel level : Levels()) {
            SCOPED_TRACE(Name(level) + (order == ChannelOrder::Rgb ? " RGB" : " BGR"));
            Bytes out(expected.size());
            TARVEX2::imageproc::LumaFromInterleaved(level, pixels.data(), order, expected.size(), out.data());
            ASSERT_EQ(out, expected);
        }
    }
}

// Lengths around every vector width, from inputs of exactly that length (so sanitizers see any read
// beyond them) at odd addresses, and nothing written past the last pixel.
TEST(LumaKernel, ShortRunsAndTailsStayInBounds) {
    for (CpuLevel level : Levels()) {
        for (std::size_t n = 0; n <= 200; ++n) {
            // Shift 1 starts the pixels one byte into the vector, so the kernel reads from an
            // unaligned address.
            for (std::size_t shift : {0, 1}) {
                SCOPED_TRACE(Name(level) + " n=" + std::to_string(n) + " shift=" + std::to_string(shift));
                const Bytes source = RandomBytes(3 * n + shift, static_cast<unsigned>(n));
                // The reference reads a copy without the leading byte, so it sees the same pixels
                // as the kernel.
                const Bytes pixels(source.begin() + static_cast<std::ptrdiff_t>(shift), source.end());
                // The extra byte holds 0xA5 and must survive, which shows no store went past pixel
                // n.
                Bytes out(n + 1, 0xA5);
                TARVEX2::imageproc::LumaFromInterleaved(level, source.data() + shift, ChannelOrder::Bgr, n, out.data());
                EXPECT_EQ(out.back(), 0xA5);
                out.pop_back();
                ASSERT_EQ(out, ExpectedLumaOf(pixels, ChannelOrder::Bgr));
            }
        }
    }
}

// Every (U, V, Y) once: pair k of a (U, V) block carries Y = 2k and 2k + 1.
TEST(YuvKernel, EveryColourOnEveryLevel) {
    const std::size_t n = std::size_t{1} << 24;
    for (YuvOrder source : {YuvOrder::Uyvy, YuvOrder::Yuyv}) {
        const int y0 = source == YuvOrder::Uyvy ? 1 : 0, u = 1 - y0;
        Bytes yuv(2 * n);
        // Pair k takes Y from its low 7 bits, U from the low byte of k >> 7 and V from k >> 15, so
        // the 2^23 pairs cover 128 Y pairs × 256 U × 256 V. For k = 300: Y = 88 and 89, U = 2, V =
        // 0.
        for (std::uint32_t pair = 0; pair < n / 2; ++pair) {
            std::uint8_t* q = yuv.data() + 4 * pair;
            q[y0] = static_cast<std::uint8_t>(2 * (pair & 127));
            q[y0 + 2] = static_cast<std::uint8_t>(2 * (pair & 127) + 1);
            q[u] = static_cast<std::uint8_t>(pair >> 7);
            q[u + 2] = static_cast<std::uint8_t>(pair >> 15);
        }
        for (ChannelOrder target : {ChannelOrder::Rgb, ChannelOrder::Bgr}) {
            const Bytes expected = ExpectedColorOf(yuv, n, source, target);
            for (CpuLevel level : Levels()) {
                SCOPED_TRACE(Name(level) + (source == YuvOrder::Uyvy ? " UYVY" : " YUYV") +
                             (target == ChannelOrder::Rgb ? " -> RGB" : " -> BGR"));
                Bytes out(expected.size());
                TARVEX2::imageproc::ColorFromYuv422(level, yuv.data(), source, target, n, out.data());
                ASSERT_EQ(out, expected);
            }
        }
    }
}

TEST(YuvKernel, ShortAndOddRunsStayInBounds) {
    for (CpuLevel level : Levels()) {
        for (std::size_t n = 0; n <= 140; ++n) {
            for (YuvOrder source : {YuvOrder::Uyvy, YuvOrder::Yuyv}) {
                SCOPED_TRACE(Name(level) + " n=" + std::to_string(n));
                // An odd count still owns the whole last pair.
                const Bytes yuv = RandomBytes((n + 1) / 2 * 4, static_cast<unsigned>(n) + 1000);
                // 3n pixel bytes plus one guard byte that the kernel must leave as 0xA5.
                Bytes out(3 * n + 1, 0xA5);
                TARVEX2::imageproc::ColorFromYuv422(level, yuv.data(), source, ChannelOrder::Rgb, n, out.data());
                EXPECT_EQ(out.back(), 0xA5);
                out.pop_back();
                ASSERT_EQ(out, ExpectedColorOf(yuv, n, source, ChannelOrder::Rgb));
            }
        }
    }
}

// Levels needs Scalar to be accepted so that every test has at least one level, and BestCpuLevel
// must name a level this host accepts.
TEST(CpuLevels, ScalarAlwaysRunsAndTheBestIsSupported) {
    EXPECT_TRUE(TARVEX2::imageproc::CpuSupports(CpuLevel::Scalar));
    EXPECT_TRUE(TARVEX2::imageproc::CpuSupports(TARVEX2::imageproc::BestCpuLevel()));
}

}  // namespace
