#pragma once

#include <cstddef>
#include <cstdint>

namespace TARVEX2::imageproc {

enum class DemosaicMethod : std::uint8_t { Bilinear3x3, Harlok5x5, NearestNeighbor };

// One Bayer row: its non-green colour ("chroma") sits at even columns (phase 0) or odd ones (phase 1).
// 8-bit data stays in bytes; deeper data travels in 16-bit words.
template <typename Sample>
struct BayerRow {
    const Sample* rows[5];  // source rows y-2 .. y+2, each readable from column -3 to width + 2
    int chromaPhase;
    // Parity of the image column at index 0: a window that starts at an odd column has 1. Nearest
    // neighbour pairs each even image column with the next one, as the Bayer tile does.
    int columnParity;
    bool nearestFromBelow;  // nearest neighbour takes the other chroma from row y+1, else from y-1
};

// Interpolates one row at full precision. Writes `ownChroma` (the row's non-green colour), `green` and
// `otherChroma` for columns 0 .. width-1.
// Samples hold at most `bits` significant bits; results stay within 0 .. 2^bits - 1.
void DemosaicRow(DemosaicMethod method, int bits, const BayerRow<std::uint8_t>& row, std::size_t width,
                 std::uint8_t* ownChroma, std::uint8_t* green, std::uint8_t* otherChroma);
void DemosaicRow(DemosaicMethod method, int bits, const BayerRow<std::uint16_t>& row, std::size_t width,
                 std::uint16_t* ownChroma, std::uint16_t* green, std::uint16_t* otherChroma);

}  // namespace TARVEX2::imageproc
