/*
 * Checks each vector variant of interleaved demosaicing offered on this CPU against the planar
 * path. DemosaicRow fills three colour planes for one row from a five-row window, Interleave3
 * merges them into pixel triplets, and writeRow must produce the same bytes directly. Random
 * windows with readable margins cover every method, several widths, both chroma phases, both
 * channel orders, both nearest-neighbour directions and two start columns. writeRow must report
 * how far it got and leave every byte outside its columns at the canary value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Demosaic.h"
#include "DemosaicInterleaved.h"
#include "Interleave.h"

namespace {

using TARVEX2::imageproc::BayerRow;
using TARVEX2::imageproc::DemosaicMethod;
using TARVEX2::imageproc::DemosaicRow;
using TARVEX2::imageproc::Interleave3;
using TARVEX2::imageproc::InterleavedDemosaic;

constexpr std::size_t kMargin = 4;  // readable columns on either side of every row
// Output is pre-filled with this byte; every byte outside the columns a call reports as done must
// still hold it.
constexpr std::uint8_t kCanary = 0xA5;

// Owns five rows and the BayerRow pointing into them; a copy of a Rows would point into the
// original's storage, while a move keeps the pointers valid because a moved vector keeps its
// buffer.
struct Rows {
    std::vector<std::uint8_t> storage[5];
    BayerRow<std::uint8_t> row{};
};

Rows RandomRows(std::size_t width, int phase, bool fromBelow, std::mt19937& random) {
    Rows r;
    // Mostly extremes, so that the 5x5 filter's clamps at 0 and 255 are reached often.
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_int_distribution<int> any(0, 255);
    for (int k = 0; k < 5; ++k) {
        // Each row gets kMargin extra bytes on both sides and its pointer starts after the left
        // margin, so indices -4 to width + 3 are readable.
        r.storage[k].resize(width + 2 * kMargin);
        for (std::uint8_t& v : r.storage[k]) {
            const int kind = pick(random);
            // pick has six outcomes: 0 and 1 give 0 and 255 and the other four draw any byte, so
            // at least a third of the samples are extremes.
            v = static_cast<std::uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : any(random));
        }
        r.row.rows[k] = r.storage[k].data() + kMargin;
    }
    r.row.chromaPhase = phase;
    r.row.nearestFromBelow = fromBelow;
    return r;
}

// The planar kernels followed by interleaving: what the vector kernels must reproduce byte for byte.
std::vector<std::uint8_t> Expected(DemosaicMethod method, const BayerRow<std::uint8_t>& row, std::size_t width,
                                   bool ownFirst) {
    std::vector<std::uint8_t> own(width), green(width), other(width), out(3 * width);
    // The planar result covers every column of the row at 8 bits, so any written range can be
    // checked against it.
    DemosaicRow(method, 8, row, width, own.data(), green.data(), other.data());
    // ownFirst puts the own-colour plane first in each triplet, otherwise the other plane; green
    // is always the middle byte.
    if (ownFirst) {
        Interleave3(own.data(), green.data(), other.data(), width, out.data());
    } else {
        Interleave3(other.data(), green.data(), own.data(), width, out.data());
    }
    return out;
}

TEST(InterleavedDemosaic, EveryVariantMatchesThePlanarKernels) {
    const std::vector<const InterleavedDemosaic*> variants = InterleavedDemosaic::AllForThisCpu();
    if (variants.empty()) {
        GTEST_SKIP() << "no vector variant on this processor";
    }
    // The preferred variant must be the first one listed.
    EXPECT_EQ(InterleavedDemosaic::ForThisCpu(), variants.front());
    std::mt19937 random(7);
    const DemosaicMethod methods[] = {DemosaicMethod::NearestNeighbor, DemosaicMethod::Bilinear3x3,
                                      DemosaicMethod::Harlok5x5};
    // Even and odd widths from 36 to 2448.
    const std::size_t widths[] = {36, 37, 64, 100, 131, 2448};
    for (std::size_t v = 0; v < variants.size(); ++v) {
        for (DemosaicMethod method : methods) {
            for (std::size_t width : widths) {
                for (int phase = 0; phase < 2; ++phase) {
                    for (int order = 0; order < 4; ++order) {
                        // Bit 0 of order chooses the channel order and bit 1 the nearest-neighbour
                        // direction, so four values cover all combinations.
                        const bool ownFirst = (order & 1) != 0, fromBelow = (order & 2) != 0;
                        SCOPED_TRACE("variant " + std::to_string(v) + " method " + std::to_string(int(method)) +
                                     " width " + std::to_string(width) + " phase " + std::to_string(phase) +
                                     " order " + std::to_string(order));
                        // The generator runs on, so every combination gets new rows, yet each run
                        // repeats the same ones.
                        const Rows rows = RandomRows(width, phase, fromBelow, random);
                        const std::vector<std::uint8_t> expected = Expected(method, rows.row, width, ownFirst);
                        // Odd and even starts: the kernels derive the column kinds from the start.
                        for (std::size_t begin : {std::size_t(2), std::size_t(3)}) {
                            const std::size_t end = width - 2;
                            std::vector<std::uint8_t> out(3 * width, kCanary);
                            const std::size_t done = variants[v]->writeRow(method, rows.row, begin, end, ownFirst,
                                                                           out.data());
                            // Only whole steps are written: for width 37 and begin 3, end is 35
                            // and done is 3 plus the largest multiple of kStep not above 32,
                            // leaving the columns from done to end unwritten.
                            ASSERT_EQ(done, begin + (end - begin) / InterleavedDemosaic::kStep *
                                                        InterleavedDemosaic::kStep);
                            for (std::size_t i = 0; i < out.size(); ++i) {
                                const std::size_t x = i / 3;
                                // Inside [begin, done) every byte must match the planar result;
                                // all others, columns 0 and 1 and the rest after done included,
                                // must still hold the canary.
                                if (x >= begin && x < done) {
                                    ASSERT_EQ(out[i], expected[i]) << "column " << x << " byte " << i % 3;
                                } else {
                                    ASSERT_EQ(out[i], kCanary) << "column " << x << " written outside its range";
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
