/*
 * Drives ImageProcessor conversions end to end through the harness. It covers hand-checked golden
 * bytes across many source and target formats, the size and name of a result image, and agreement
 * of every mono packing with plain 16-bit samples. It also checks YUV against floating-point
 * full-range BT.601 within one step, and a colour matrix that changes colour targets only. Each
 * case wraps input bytes as an image, asks for the target format by name and compares the returned
 * buffer. The ColorMatrix fixture keeps one processor, so each SetMatrix replaces the matrix used
 * by the conversions that follow it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "processor_harness.h"

using namespace imageproc_test;

namespace {

// One conversion case: the source format name, its bytes and size, the target format name and the
// exact bytes expected.
struct Golden {
    const char* from;
    Bytes input;
    std::uint64_t width, height;
    const char* to;
    Bytes expected;
};

TEST(PixelConversion, GoldenValues) {
    // Worked examples. Mono12p {B1, 2A, CD} holds 0xAB1 and 0xCD2 packed from the lowest bit up,
    // whose top eight bits are AB and CD. The Mono12 word 0x0ABC becomes Mono16 0xABC0, stored low
    // byte first as {C0, AB}. RGB12 words 0xABC, 0x134 and 0xFFF keep their top bytes AB, 13 and
    // FF, written in BGR order.
    const Golden cases[] = {
        {"Mono12Packed", {0xAB, 0x21, 0xCD}, 2, 1, "Mono8", {0xAB, 0xCD}},
        {"Mono12p", {0xB1, 0x2A, 0xCD}, 2, 1, "Mono8", {0xAB, 0xCD}},
        {"Mono12", {0xBC, 0x0A}, 1, 1, "Mono8", {0xAB}},
        {"Mono12", {0xBC, 0x0A}, 1, 1, "Mono16", {0xC0, 0xAB}},
        {"Mono10Packed", {0xAB, 0x31, 0xCD}, 2, 1, "Mono16", {0x40, 0xAB, 0xC0, 0xCD}},
        {"Mono8", {0x5A}, 1, 1, "RGBa8", {0x5A, 0x5A, 0x5A, 0xFF}},
        {"RGB8", {0x01, 0x02, 0x03}, 1, 1, "BGR8", {0x03, 0x02, 0x01}},
        {"RGB8Packed", {0x01, 0x02, 0x03}, 1, 1, "BGRa8", {0x03, 0x02, 0x01, 0xFF}},
        {"BGRa8", {0x03, 0x02, 0x01, 0x00}, 1, 1, "RGB8", {0x01, 0x02, 0x03}},
        // BT.601 luma of red, green, blue and white.
        {"RGB8", {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, 4, 1, "Mono8", {76, 150, 29, 255}},
        {"BGR8", {0, 0, 255}, 1, 1, "Mono16", {0x00, 0x4C}},
        // Full-range BT.601: the YUV of pure red and pure green, and neutral grey.
        {"YUV8_UYV", {85, 76, 255, 44, 150, 21, 128, 128, 128}, 3, 1, "RGB8", {254, 0, 0, 0, 255, 1, 128, 128, 128}},
        {"YUV422_8_UYVY", {128, 10, 128, 200}, 2, 1, "BGR8", {10, 10, 10, 200, 200, 200}},
        {"YUV422_8", {10, 90, 200, 240}, 2, 1, "Mono8", {10, 200}},
        {"YUV411_8_UYYVYY", {0, 1, 2, 255, 3, 4}, 4, 1, "Mono8", {1, 2, 3, 4}},
        {"YUYVPacked", {10, 128, 200, 128}, 2, 1, "RGB8", {10, 10, 10, 200, 200, 200}},
        // Deeper RGB: 16-bit words, interleaved or in planes.
        {"RGB12", {0xBC, 0x0A, 0x34, 0x01, 0xFF, 0x0F}, 1, 1, "BGR8", {0xFF, 0x13, 0xAB}},
        {"BGR16", {0x00, 0x10, 0x00, 0x20, 0x00, 0x30}, 1, 1, "RGB8", {0x30, 0x20, 0x10}},
        {"RGB10Packed", {0xFF, 0x03, 0x00, 0x02, 0x01, 0x00}, 1, 1, "BGR8", {0x00, 0x80, 0xFF}},
        {"RGB8_Planar", {1, 2, 3, 4, 5, 6}, 2, 1, "RGB8", {1, 3, 5, 2, 4, 6}},
        {"RGB12_Planar", {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F}, 1, 1, "Mono8", {0xFF}},
    };
    TARVEX2::ImageProcessor processor;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(Convert(processor, c.input, c.width, c.height, c.from, c.to), c.expected);
    }
}

TEST(PixelConversion, ResultCarriesSizeAndRequestedName) {
    TARVEX2::ImageProcessor processor;
    // Mono12 takes two bytes per pixel, so 5 × 3 pixels need 30 bytes; the BGR8Packed result takes
    // three per pixel, 45 in all.
    const Bytes data(5 * 3 * 2, 0x11);
    ImagePtr source = Wrap(processor, data, 5, 3, "Mono12");
    ImagePtr result(processor.CreateTransformedImage(source.get(), "BGR8Packed"));
    EXPECT_EQ(result->GetWidth(), 5u);
    EXPECT_EQ(result->GetHeight(), 3u);
    EXPECT_EQ(result->GetLength(), 5u * 3u * 3u);
    EXPECT_EQ(result->GetPixelformat(), "BGR8Packed");
}

// Every packing of the same samples must give the same pixels; odd counts put group boundaries
// in the middle of rows, and long rows run the vector unpacking with a scalar tail.
TEST(PixelConversion, PackedFormsAgreeWithUnpackedSamples) {
    struct Form {
        int bits;
        const char* word;
        const char* gev;  // null: no GigE Vision packing of that depth
        const char* lsb;
    };
    const Form forms[] = {{10, "Mono10", "Mono10Packed", "Mono10p"},
                          {12, "Mono12", "Mono12Packed", "Mono12p"},
                          {14, "Mono14", nullptr, "Mono14p"}};
    std::mt19937 random(7);
    TARVEX2::ImageProcessor processor;
    for (const auto& f : forms) {
        for (const auto& [w, h] : {std::pair<std::uint64_t, std::uint64_t>{7, 3}, {1, 1}, {5, 5}, {16, 2}, {64, 3}, {613, 9}}) {
            SCOPED_TRACE(std::string(f.word) + " " + std::to_string(w) + "x" + std::to_string(h));
            std::vector<std::uint16_t> samples(w * h);
            for (auto& s : samples) {
                // Each random sample is kept below the depth, for example below 4096 for 12 bits.
                s = static_cast<std::uint16_t>(random() & ((1u << f.bits) - 1));
            }
            std::vector<std::uint16_t> wide(samples.size());
            Bytes narrow(samples.size());
            for (std::size_t i = 0; i < samples.size(); ++i) {
                // Mono16 expects the sample moved to the top of the word and Mono8 its top eight
                // bits: 12-bit 0xABC gives 0xABC0 and 0xAB.
                wide[i] = static_cast<std::uint16_t>(samples[i] << (16 - f.bits));
                narrow[i] = static_cast<std::uint8_t>(samples[i] >> (f.bits - 8));
            }
            EXPECT_EQ(Convert(processor, Words(samples), w, h, f.word, "Mono16"), Words(wide));
            EXPECT_EQ(Convert(processor, PackLsbFirst(samples, f.bits), w, h, f.lsb, "Mono16"), Words(wide));
            EXPECT_EQ(Convert(processor, PackLsbFirst(samples, f.bits), w, h, f.lsb, "Mono8"), narrow);
            if (f.gev != nullptr) {
                EXPECT_EQ(Convert(processor, PackGev(samples, f.bits), w, h, f.gev, "Mono16"), Words(wide));
            }
        }
    }
}

TEST(PixelConversion, YuvFollowsFullRangeBt601) {
    TARVEX2::ImageProcessor processor;
    Bytes uyv;
    // Y takes 18 values and U and V take 6 each (0, 51, … 255), which gives 648 pixels in one row,
    // including the corners of the YUV cube.
    for (int y = 0; y <= 255; y += 15) {
        for (int u = 0; u <= 255; u += 51) {
            for (int v = 0; v <= 255; v += 51) {
                uyv.insert(uyv.end(), {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(y),
                                       static_cast<std::uint8_t>(v)});
            }
        }
    }
    const std::uint64_t n = uyv.size() / 3;
    const Bytes rgb = Convert(processor, uyv, n, 1, "YUV8_UYV", "RGB8");
    const Bytes mono = Convert(processor, uyv, n, 1, "YUV8_UYV", "Mono8");
    for (std::size_t i = 0; i < n; ++i) {
        const double Y = uyv[3 * i + 1], U = uyv[3 * i] - 128.0, V = uyv[3 * i + 2] - 128.0;
        const double expected[3] = {Y + 1.402 * V, Y - 0.344136 * U - 0.714136 * V, Y + 1.772 * U};
        for (int c = 0; c < 3; ++c) {
            // A tolerance of one level covers the processor's integer rounding against these exact
            // coefficients.
            EXPECT_NEAR(rgb[3 * i + c], std::clamp(expected[c], 0.0, 255.0), 1.0) << "pixel " << i << " channel " << c;
        }
        // Mono8 from YUV is the Y byte unchanged.
        EXPECT_EQ(mono[i], uyv[3 * i + 1]);
    }
}

class ColorMatrix : public ::testing::Test {
protected:
    // Fills a 3 × 3 matrix row by row from the first nine cells and hands it to the processor.
    void SetMatrix(std::initializer_list<double> cells) {
        double m[3][3];
        auto it = cells.begin();
        for (auto& row : m) {
            for (double& cell : row) {
                cell = *it++;
            }
        }
        processor.SetColorMatrix(m);
    }

    static Bytes RandomBytes(std::size_t n, unsigned seed) {
        std::mt19937 random(seed);
        Bytes b(n);
        for (auto& v : b) {
            v = static_cast<std::uint8_t>(random());
        }
        return b;
    }

    TARVEX2::ImageProcessor processor;
};

TEST_F(ColorMatrix, IdentityChangesNothing) {
    const Bytes rgb = RandomBytes(33 * 7 * 3, 1);
    const Bytes bayer12 = Words([] {
        std::vector<std::uint16_t> s(33 * 7);
        std::mt19937 random(2);
        for (auto& v : s) {
            v = static_cast<std::uint16_t>(random() & 0xFFF);
        }
        return s;
    }());
    // A non-identity matrix comes first, so the test also shows that the matrix has an effect and
    // that a later SetMatrix replaces it.
    SetMatrix({2, 0, 0, 0, 0.5, 0, 0, 0, 1});
    const Bytes scaled = Convert(processor, rgb, 33, 7, "RGB8", "BGR8");
    SetMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
    const Bytes identityRgb = Convert(processor, rgb, 33, 7, "RGB8", "BGR8");
    const Bytes identityBayer = Convert(processor, bayer12, 33, 7, "BayerRG12", "RGB8");
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        ASSERT_EQ(identityRgb[i], rgb[i + 2]);
        ASSERT_EQ(identityRgb[i + 1], rgb[i + 1]);
        ASSERT_EQ(identityRgb[i + 2], rgb[i]);
    }
    EXPECT_NE(scaled, identityRgb);
    TARVEX2::ImageProcessor fresh;
    // A processor never given a matrix must produce the same Bayer result as one set to identity.
    EXPECT_EQ(identityBayer, Convert(fresh, bayer12, 33, 7, "BayerRG12", "RGB8"));
}

TEST_F(ColorMatrix, MixesSaturatesAndClipsColourTargetsOnly) {
    const Bytes rgb = {200, 100, 50, 10, 20, 30};
    SetMatrix({0, 0, 1, 0, 1, 0, 1, 0, 0});  // swap red and blue
    EXPECT_EQ(Convert(processor, rgb, 2, 1, "RGB8", "RGB8Packed"), rgb) << "a copy ignores the matrix";
    // The matrix swaps red and blue and BGR order swaps them back, so the output bytes equal the
    // input.
    EXPECT_EQ(Convert(processor, rgb, 2, 1, "RGB8", "BGR8"), (Bytes{200, 100, 50, 10, 20, 30}));
    SetMatrix({1.5, 0, 0, 0, 1, -0.5, 0, 0, -1});
    // Pixel (200, 100, 50) gives R = 300, clipped to 255, G = 100 − 25 = 75, and B = −50, clipped
    // to 0. Pixel (10, 20, 30) gives 15, 5 and 0. Alpha is 0xFF.
    EXPECT_EQ(Convert(processor, rgb, 2, 1, "RGB8", "RGBa8"), (Bytes{255, 75, 0, 0xFF, 15, 5, 0, 0xFF}));
    // 12-bit samples go through the matrix before they are cut to 8 bits.
    SetMatrix({0.25, 0, 0, 0, 1, 0, 0, 0, 1});
    // For grey 0xFFF, red becomes 4095 × 0.25 = 1023.75, whose top eight bits read 0x40 only once
    // rounded to 1024; green and blue stay at 0xFF.
    EXPECT_EQ(Convert(processor, Words({0x0FFF}), 1, 1, "Mono12", "RGB8"), (Bytes{0x40, 0xFF, 0xFF}));
    // Mono8 ignores the matrix: (19595·200 + 38470·100 + 7471·50 + 32768) >> 16 = 124 is the plain
    // luma of the first pixel.
    EXPECT_EQ(Convert(processor, rgb, 2, 1, "RGB8", "Mono8"), (Bytes{124, 18}));
}

}  // namespace
