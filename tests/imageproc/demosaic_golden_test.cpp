#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "processor_harness.h"

using namespace imageproc_test;

namespace {

// Pins every output byte of the Bayer conversions as they stand, so that faster kernels can be checked
// against them: each case hashes its whole result (FNV-1a, 64 bits).
std::uint64_t Fnv1a(const Bytes& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) {
        h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

// Samples with texture and sharp edges, so that every formula and every clamp is reached.
Bytes Source(std::uint64_t w, std::uint64_t h, int bits) {
    const std::size_t bytesPerSample = bits > 8 ? 2 : 1;
    Bytes data(w * h * bytesPerSample);
    std::uint32_t state = 2463534242u;
    for (std::uint64_t i = 0; i < w * h; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const std::uint64_t x = i % w, y = i / w;
        // Blocks of saturated and dark areas with noise on top.
        const unsigned base = ((x / 5 + y / 3) % 3 == 0) ? 0u : ((x / 7) % 2 == 0 ? 0xFFFFu : 0x8000u);
        unsigned v = (base + (state >> 20)) & 0xFFFFu;
        v >>= 16 - bits;
        if (bytesPerSample == 1) {
            data[i] = static_cast<std::uint8_t>(v);
        } else {
            data[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
            data[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    return data;
}

struct GoldenCase {
    const char* source;
    const char* target;
    const char* method;
    const char* sharpening;
    std::uint64_t width, height;
    std::uint64_t hash;
};

// Widths and heights cover single pixels, odd sizes, rows shorter and longer than any vector step, and an
// image large enough to be split into bands.
const GoldenCase kCases[] = {
#include "demosaic_golden_cases.inc"
};

TEST(DemosaicGolden, EveryByteMatchesTheRecordedResult) {
    TARVEX2::ImageProcessor processor;
    const bool record = std::getenv("DEMOSAIC_GOLDEN_RECORD") != nullptr;
    for (const GoldenCase& c : kCases) {
        const std::string name = std::string(c.source) + " -> " + c.target + " " + c.method + " " + c.sharpening +
                                 " " + std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(name);
        SetEntry(processor, "DemosaicingMethod", c.method);
        SetEntry(processor, "SharpeningMode", c.sharpening);
        const int bits = std::string(c.source).find("12") != std::string::npos ? 12 : 8;
        const Bytes out = Convert(processor, Source(c.width, c.height, bits), c.width, c.height, c.source, c.target);
        if (record) {
            std::printf("    {\"%s\", \"%s\", \"%s\", \"%s\", %llu, %llu, 0x%016llxull},\n", c.source, c.target,
                        c.method, c.sharpening, static_cast<unsigned long long>(c.width),
                        static_cast<unsigned long long>(c.height), static_cast<unsigned long long>(Fnv1a(out)));
            continue;
        }
        EXPECT_EQ(Fnv1a(out), c.hash);
    }
}

}  // namespace
