/*
 * Tests the processor's Bayer conversions from outside, through the harness calls Convert and
 * SetEntry. Mosaic turns a function of pixel position and filter colour into raw samples of a
 * chosen pattern, depth and packing, using CfaColour for each site's colour. The tests check exact
 * flat fields, a nearest-neighbour reference computed here, the quality order of the three methods
 * by PSNR against a synthetic scene, row repetition on a large image and the sharpening modes on a
 * grey edge. gtest builds a fresh fixture, and so a fresh processor, for every test, while
 * settings written within a test stay for its later conversions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "processor_harness.h"

using namespace imageproc_test;

namespace {

// Index order matters: GradientCorrectedBeatsBilinearBeatsNearest reads entry 0 as nearest
// neighbour, 1 as bilinear and 2 as the 5x5 method.
const char* const kMethods[] = {"NearestNeighbor", "Bilinear3x3", "Harlok5x5"};

// Colour (0 red, 1 green, 2 blue) of pixel (x, y) for a pattern named by its first row ("RG" ...).
int CfaColour(const std::string& pattern, std::uint64_t x, std::uint64_t y) {
    auto colour = [](char c) { return c == 'R' ? 0 : c == 'G' ? 1 : 2; };
    const int top = colour(pattern[x & 1]);
    if ((y & 1) == 0) {
        return top;
    }
    // On odd rows a green column of the first row holds the pattern's other non-green colour, and
    // a non-green column holds green; for "RG" at x = 1, top is green, the neighbour is red (0),
    // so 2 - 0 gives blue, as in the RGGB layout.
    return top == 1 ? 2 - colour(pattern[(x + 1) & 1]) : 1;
}

// Samples an RGB image (8-bit values) through the colour filter, scaled to `bits` and stored like `format`.
Bytes Mosaic(const std::function<int(std::uint64_t, std::uint64_t, int)>& colour, std::uint64_t w, std::uint64_t h,
             const std::string& pattern, int bits, const std::string& packing) {
    std::vector<std::uint16_t> samples(w * h);
    for (std::uint64_t y = 0; y < h; ++y) {
        for (std::uint64_t x = 0; x < w; ++x) {
            // Shifting left by bits - 8 keeps the 8-bit value in the top bits of the sample: 0xC8
            // becomes 0xC80 at 12 bits and 0xC800 at 16 bits.
            samples[y * w + x] = static_cast<std::uint16_t>(colour(x, y, CfaColour(pattern, x, y)) << (bits - 8));
        }
    }
    // "p", "Packed" and "" select the packing; any other text falls through to plain bytes or
    // 16-bit words.
    if (packing == "p") {
        return PackLsbFirst(samples, bits);
    }
    if (packing == "Packed") {
        return PackGev(samples, bits);
    }
    // Only 8-bit samples take one byte each; every deeper unpacked depth, 10 through 16, goes
    // through Words.
    if (bits == 8) {
        return Bytes(samples.begin(), samples.end());
    }
    return Words(samples);
}

class Demosaicing : public ::testing::Test {
protected:
    TARVEX2::ImageProcessor processor;
};

TEST_F(Demosaicing, FlatFieldStaysExactlyFlatEverywhere) {
    struct Source {
        const char* pattern;
        int bits;
        const char* packing;
    };
    // The four patterns at 8 bits plus deeper unpacked, "p" and "Packed" variants; the name is
    // built as "Bayer" + pattern + depth + packing, e.g. "BayerBG10p".
    const Source sources[] = {{"RG", 8, ""},        {"GB", 8, ""},  {"GR", 8, ""},     {"BG", 8, ""},
                              {"RG", 12, ""},       {"BG", 10, "p"}, {"GR", 12, "Packed"}, {"GB", 16, ""},
                              {"RG", 14, "p"}};
    // Sizes start at a single 2x2 tile and include odd widths and heights, so the border handling
    // of every method is reached.
    const std::pair<std::uint64_t, std::uint64_t> sizes[] = {{2, 2}, {3, 3}, {7, 5}, {16, 9}};
    // Red 0xC8, green 0x64 and blue 0x32 everywhere, so any interpolation of equal neighbours
    // gives the same value back and the BGR8 bytes must be exactly 0x32, 0x64, 0xC8 at every
    // pixel, borders and deeper sources included.
    auto flat = [](std::uint64_t, std::uint64_t, int c) { return c == 0 ? 0xC8 : c == 1 ? 0x64 : 0x32; };
    for (const char* method : kMethods) {
        SetEntry(processor, "DemosaicingMethod", method);
        for (const auto& s : sources) {
            const std::string format =
                "Bayer" + std::string(s.pattern) + std::to_string(s.bits) + std::string(s.packing);
            for (const auto& [w, h] : sizes) {
                SCOPED_TRACE(std::string(method) + " " + format + " " + std::to_string(w) + "x" + std::to_string(h));
                const Bytes bgr = Convert(processor, Mosaic(flat, w, h, s.pattern, s.bits, s.packing), w, h, format,
                                          "BGR8");
                // Checking the size first keeps the per-pixel loop inside the buffer.
                ASSERT_EQ(bgr.size(), w * h * 3);
                for (std::size_t i = 0; i < bgr.size(); i += 3) {
                    ASSERT_EQ(bgr[i], 0x32) << "pixel " << i / 3;
                    ASSERT_EQ(bgr[i + 1], 0x64) << "pixel " << i / 3;
                    ASSERT_EQ(bgr[i + 2], 0xC8) << "pixel " << i / 3;
                }
            }
        }
    }
}

// The mirrored border index: -1 reads 1, n reads n - 2.
std::uint64_t MirrorIndex(std::uint64_t i, std::uint64_t n) { return i < n ? i : 2 * n - 2 - i; }

// Nearest neighbour as the processor's description states it: every colour of a pixel comes from the
// 2x2 Bayer tile that holds it (even row and column pairs), the pixel's own sample for its own colour.
Bytes NearestReference(const std::vector<int>& samples, std::uint64_t w, std::uint64_t h,
                       const std::string& pattern, bool rgbOrder) {
    Bytes out(w * h * 3);
    for (std::uint64_t y = 0; y < h; ++y) {
        for (std::uint64_t x = 0; x < w; ++x) {
            // -1 marks a colour not yet taken; the loops below always fill all three, since the
            // partner row and column have the other parity.
            int rgb[3] = {-1, -1, -1};
            // The pixel's own row comes first, then its tile partner y ^ 1; for an odd height the
            // last row's partner would be h, which MirrorIndex turns into h - 2 (h = 5, y = 4:
            // partner 5 mirrors to 3).
            for (const std::uint64_t ty : {y, MirrorIndex(y ^ 1, h)}) {
                for (const std::uint64_t tx : {x, MirrorIndex(x ^ 1, w)}) {
                    const int colour = CfaColour(pattern, tx, ty);
                    // A tile holds two greens: the one in the pixel's own row.
                    if (rgb[colour] < 0) {
                        rgb[colour] = samples[ty * w + tx];
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                // For BGR targets channel c takes colour 2 - c, reversing the order.
                out[(y * w + x) * 3 + c] = static_cast<std::uint8_t>(rgb[rgbOrder ? c : 2 - c]);
            }
        }
    }
    return out;
}

// Every path of the processor (vector body and edges of 8-bit rows, the planar kernels for 4-byte targets
// and for deeper samples, narrow and wide) against the reference, for the four patterns.
TEST_F(Demosaicing, NearestNeighbourTakesEveryColourFromThePixelsBayerTile) {
    struct Case {
        const char* pattern;
        int bits;
        const char* target;
    };
    // Mixes 3- and 4-byte targets with 8-, 10- and 12-bit sources, so each processor path listed
    // above is taken.
    const Case cases[] = {{"RG", 8, "BGR8"},  {"GB", 8, "RGB8"},  {"GR", 8, "BGR8"},   {"BG", 8, "RGB8"},
                          {"RG", 8, "BGRa8"}, {"GB", 8, "RGBa8"}, {"GR", 10, "BGR8"}, {"BG", 12, "RGB8"}};
    // Widths from 2 to 131, even and odd, with heights from 2 to 9, give both very short rows and
    // long ones.
    const std::pair<std::uint64_t, std::uint64_t> sizes[] = {{2, 2}, {5, 3}, {7, 6}, {100, 9}, {131, 5}};
    SetEntry(processor, "DemosaicingMethod", "NearestNeighbor");
    // A fixed seed gives the same samples on every run, so a failure can be reproduced.
    std::mt19937 random(5);
    for (const Case& c : cases) {
        const std::string format = "Bayer" + std::string(c.pattern) + std::to_string(c.bits);
        const std::string target = c.target;
        // rfind at position 0 only tests the prefix: true for "RGB8" and "RGBa8", false for the
        // BGR targets.
        const bool rgbOrder = target.rfind("RGB", 0) == 0;
        // Only the alpha targets, "RGBa8" and "BGRa8", have five characters.
        const std::size_t channels = target.size() == 5 ? 4 : 3;
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(format + " -> " + target + " " + std::to_string(w) + "x" + std::to_string(h));
            std::vector<int> samples(w * h);
            for (int& s : samples) {
                // Samples stay 8-bit; Mosaic scales them to the source depth, while the reference
                // uses these unscaled values, so deeper sources must convert back to exactly these
                // bytes.
                s = static_cast<int>(random() & 0xFF);
            }
            // Ignores the colour argument: every filter site gets its own random sample.
            const auto sample = [&](std::uint64_t x, std::uint64_t y, int) { return samples[y * w + x]; };
            const Bytes out = Convert(processor, Mosaic(sample, w, h, c.pattern, c.bits, ""), w, h, format, target);
            ASSERT_EQ(out.size(), w * h * channels);
            Bytes colour;
            // Keeps the first three bytes of each pixel and drops alpha, so 3- and 4-byte outputs
            // compare with the same reference.
            for (std::size_t i = 0; i < out.size(); i += channels) {
                colour.insert(colour.end(), out.begin() + static_cast<std::ptrdiff_t>(i),
                              out.begin() + static_cast<std::ptrdiff_t>(i + 3));
            }
            const Bytes expected = NearestReference(samples, w, h, c.pattern, rgbOrder);
            // Counting every difference instead of stopping at the first reports how much of the
            // image is off.
            std::size_t differing = 0;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                differing += colour[i] != expected[i] ? 1 : 0;
            }
            EXPECT_EQ(differing, 0u) << "of " << expected.size() << " bytes";
        }
    }
}

double Psnr(const Bytes& a, const Bytes& b) {
    // Mean squared error over every byte, then 10 log10(255² / MSE), so higher means closer;
    // identical buffers give MSE 0 and an infinite result, and b must be at least as long as a,
    // which bounds the loop.
    double se = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    return 10 * std::log10(255.0 * 255.0 / (se / a.size()));
}

// A synthetic scene like a photograph: fine luminance detail shared by all colours, smooth colour tints.
int Scene(std::uint64_t x, std::uint64_t y, int c) {
    const double fx = double(x), fy = double(y);
    // Luminance spans 120 ± 90 in waves about 14 to 18 pixels long, fine enough to separate the
    // methods; the red and blue tints change over 150 pixels or more and green has none.
    const double luma = 120 + 60 * std::sin(fx * 0.35 + fy * 0.2) + 30 * std::cos(fy * 0.45 - fx * 0.1);
    const double tint = c == 0 ? 25 * std::sin(fx * 0.03) : c == 2 ? -20 * std::cos(fy * 0.04) : 0.0;
    // The sum stays between 5 and 235, so for these formulas the clamp is never reached.
    return static_cast<int>(std::lround(std::clamp(luma + tint, 0.0, 255.0)));
}

TEST_F(Demosaicing, GradientCorrectedBeatsBilinearBeatsNearest) {
    const std::uint64_t w = 96, h = 64;
    Bytes truth(w * h * 3);
    for (std::uint64_t y = 0; y < h; ++y) {
        for (std::uint64_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                truth[(y * w + x) * 3 + c] = static_cast<std::uint8_t>(Scene(x, y, c));
            }
        }
    }
    for (const auto& [format, bits] : {std::pair<const char*, int>{"BayerRG8", 8}, {"BayerGB12", 12}}) {
        // Characters 5 and 6 of the format name are the pattern: "BayerGB12" gives "GB".
        const std::string pattern = std::string(format).substr(5, 2);
        // Mosaic scales Scene's 8-bit values up for the 12-bit format, so both formats are
        // measured against the same 8-bit truth.
        const Bytes raw = Mosaic(Scene, w, h, pattern, bits, "");
        double psnr[3];
        for (int m = 0; m < 3; ++m) {
            SetEntry(processor, "DemosaicingMethod", kMethods[m]);
            // The same raw buffer goes through each method with nothing else changed, so the
            // method is the only difference between the psnr entries.
            psnr[m] = Psnr(Convert(processor, raw, w, h, format, "RGB8"), truth);
        }
        EXPECT_GT(psnr[2], psnr[1]) << format;
        EXPECT_GT(psnr[1], psnr[0]) << format;
        EXPECT_GT(psnr[0], 25.0) << format;
    }
}

// Rows repeat with period two, so with mirrored borders every output row must equal the one two rows
// further down, also across the bands that threads work on.
TEST_F(Demosaicing, LargeImagesSplitIntoBandsWithoutSeams) {
    const std::uint64_t w = 640, h = 480;
    std::mt19937 random(3);
    // Two random rows of w bytes: the first is copied to every even row, the second to every odd
    // row.
    Bytes columns(2 * w);
    for (auto& v : columns) {
        v = static_cast<std::uint8_t>(random());
    }
    Bytes raw(w * h);
    for (std::uint64_t y = 0; y < h; ++y) {
        std::copy_n(columns.begin() + static_cast<std::ptrdiff_t>((y & 1) * w), w,
                    raw.begin() + static_cast<std::ptrdiff_t>(y * w));
    }
    // Global sharpening stays on for all three methods, so its filter is checked for seams too.
    SetEntry(processor, "SharpeningMode", "Global");
    for (const char* method : kMethods) {
        SetEntry(processor, "DemosaicingMethod", method);
        const Bytes bgr = Convert(processor, raw, w, h, "BayerBG8", "BGR8");
        const std::size_t row = w * 3;
        // Every row that has one two rows below is compared with it, so every band boundary falls
        // between compared rows.
        for (std::uint64_t y = 0; y + 2 < h; ++y) {
            ASSERT_TRUE(std::equal(bgr.begin() + y * row, bgr.begin() + (y + 1) * row, bgr.begin() + (y + 2) * row))
                << method << " row " << y;
        }
    }
}

// Grey Bayer data, a vertical edge from 60 to 180 at column 8 and optional small noise.
class Sharpening : public Demosaicing {
protected:
    // A 16x8 image with the edge between columns 7 and 8.
    static constexpr std::uint64_t kW = 16, kH = 8;

    // Inside the fixture this hides the free function Scene; a new generator is seeded on each
    // call, so equal arguments give equal images, and noise 2 gives values 58..62 and 178..182.
    Bytes Scene(int noise) const {
        std::mt19937 random(11);
        Bytes raw(kW * kH);
        for (std::uint64_t y = 0; y < kH; ++y) {
            for (std::uint64_t x = 0; x < kW; ++x) {
                // random() % (2 * noise + 1) - noise spans -noise..noise: for noise 2, -2..2; with
                // noise 0 no number is drawn.
                const int n = noise == 0 ? 0 : static_cast<int>(random() % (2 * noise + 1)) - noise;
                raw[y * kW + x] = static_cast<std::uint8_t>((x < 8 ? 60 : 180) + n);
            }
        }
        return raw;
    }

    Bytes Run(const char* mode, const Bytes& raw, int factor = 2) {
        SetEntry(processor, "SharpeningMode", mode);
        // The factor is written on every call, "Off" ones included, and stays set for later calls.
        processor.GetNode("SharpeningFactor")->SetInt(factor);
        // All colours of the Bayer data are equal, so the Mono8 output shows only the edge and the
        // noise.
        return Convert(processor, raw, kW, kH, "BayerRG8", "Mono8");
    }

    // The inside of the left, flat-but-noisy half, away from the edge and the borders.
    static Bytes Flat(const Bytes& mono) {
        Bytes inside;
        // Rows 1 to 6 and columns 1 to 5 give 30 samples that skip the border and stay at least
        // three columns left of the edge.
        for (std::uint64_t y = 1; y + 1 < kH; ++y) {
            for (std::uint64_t x = 1; x < 6; ++x) {
                inside.push_back(mono[y * kW + x]);
            }
        }
        return inside;
    }

    static double Variance(const Bytes& mono) {
        double sum = 0, sq = 0;
        const Bytes inside = Flat(mono);
        for (const double v : inside) {
            sum += v;
            sq += v * v;
        }
        const double n = static_cast<double>(inside.size());
        // Population variance, mean of squares minus squared mean, over the samples from Flat.
        return sq / n - (sum / n) * (sum / n);
    }
};

TEST_F(Sharpening, EdgesGetSteeperAndFlatAreasStay) {
    SetEntry(processor, "DemosaicingMethod", "Bilinear3x3");
    const Bytes edge = Scene(0);
    // Without sharpening the bilinear edge must stay within 60..180, the baseline from which
    // overshoot is measured.
    const Bytes off = Run("Off", edge);
    // Row 3, away from the top and bottom borders.
    const auto row = [](const Bytes& mono) { return Bytes(mono.begin() + 3 * kW, mono.begin() + 4 * kW); };
    const Bytes plain = row(off);
    EXPECT_EQ(*std::min_element(plain.begin(), plain.end()), 60);
    EXPECT_EQ(*std::max_element(plain.begin(), plain.end()), 180);
    // Starting from zero means factor 1 must already produce some undershoot and overshoot, and
    // each larger factor strictly more on both sides.
    int previousUnder = 0, previousOver = 0;
    for (int factor = 1; factor <= 5; ++factor) {
        const Bytes sharp = row(Run("Global", edge, factor));
        const int under = 60 - *std::min_element(sharp.begin(), sharp.end());
        const int over = *std::max_element(sharp.begin(), sharp.end()) - 180;
        EXPECT_GT(under, previousUnder) << "factor " << factor;
        EXPECT_GT(over, previousOver) << "factor " << factor;
        previousUnder = under;
        previousOver = over;
        for (const char* mode : {"Global", "Adaptive", "ActiveNoiseReduction"}) {
            const Bytes s = Run(mode, edge, factor);
            // Columns 2 and 13 lie well away from the edge; every mode at every factor must leave
            // them at their plain values.
            EXPECT_EQ(s[3 * kW + 2], 60) << mode;
            EXPECT_EQ(s[3 * kW + 13], 180) << mode;
        }
    }
}

TEST_F(Sharpening, ModesTreatSmallDetailDifferently) {
    SetEntry(processor, "DemosaicingMethod", "Bilinear3x3");
    // Threshold 5 is above the ±2 noise of Scene(2), and it stays set for every run below.
    processor.GetNode("SharpeningSensitivityThreshold")->SetInt(5);
    const Bytes noisy = Scene(2);
    const double off = Variance(Run("Off", noisy));
    // Global sharpening must raise the variance of the flat noise, Adaptive must leave all 30 flat
    // bytes as Off gives them, and active noise reduction must lower the variance.
    EXPECT_GT(Variance(Run("Global", noisy)), off);
    EXPECT_EQ(Flat(Run("Adaptive", noisy)), Flat(Run("Off", noisy))) << "detail below the threshold is left alone";
    EXPECT_LT(Variance(Run("ActiveNoiseReduction", noisy)), off);
}

}  // namespace
