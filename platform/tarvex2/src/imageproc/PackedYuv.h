#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ChannelOrder.h"
#include "CpuLevel.h"

namespace TARVEX2::imageproc {

// What full-range BT.601 (Y 0..255, chroma centred on 128) adds to Y for R, G and B, in 16 fractional bits.
struct ChromaOffsets {
    std::int32_t r, g, b;
};

inline ChromaOffsets ChromaOffsetsOf(std::int32_t u, std::int32_t v) {
    const std::int32_t U = u - 128, V = v - 128;
    return {(91881 * V + 32768) >> 16, (-22554 * U - 46802 * V + 32768) >> 16, (116130 * U + 32768) >> 16};
}

inline std::uint8_t ClampToByte(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Byte order of a 4:2:2 source: U Y0 V Y1, or Y0 U Y1 V.
enum class YuvOrder { Uyvy, Yuyv };

// Full-range BT.601 colour of `n` 4:2:2 pixels as three bytes a pixel. Two pixels share one U and one V;
// an odd last pixel uses the first half of its pair, whose four bytes must be there.
void ColorFromYuv422(const std::uint8_t* in, YuvOrder source, ChannelOrder target, std::size_t n,
                     std::uint8_t* out);

// The same computed with the instructions of `level`, which this processor must support; every level
// gives the same bytes.
void ColorFromYuv422(CpuLevel level, const std::uint8_t* in, YuvOrder source, ChannelOrder target, std::size_t n,
                     std::uint8_t* out);

}  // namespace TARVEX2::imageproc
