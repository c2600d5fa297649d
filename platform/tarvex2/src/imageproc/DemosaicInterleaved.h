#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Demosaic.h"

namespace TARVEX2::imageproc {

// Demosaics 8-bit Bayer rows straight into three-byte pixels, with no planar rows in between. Gives the
// same bytes as DemosaicRow followed by interleaving.
class InterleavedDemosaic {
public:
    // Null when this processor lacks the vector instructions the kernels need.
    static const InterleavedDemosaic* ForThisCpu();

    // Every variant this processor can run, the fastest first.
    static std::vector<const InterleavedDemosaic*> AllForThisCpu();

    static constexpr std::size_t kStep = 32;  // columns per vector step

    // Writes columns [begin, begin + 32k) of one row and returns that end, the largest one with
    // begin + 32k <= end. The rows must be readable from column begin - 2 to end + 1. Each pixel gets
    // (own chroma, green, other chroma) when `ownFirst`, else (other chroma, green, own chroma); `out`
    // points at column 0 of the row.
    std::size_t (*writeRow)(DemosaicMethod method, const BayerRow<std::uint8_t>& row, std::size_t begin,
                            std::size_t end, bool ownFirst, std::uint8_t* out);
};

}  // namespace TARVEX2::imageproc
