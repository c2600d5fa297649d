#pragma once

#include <cstddef>
#include <cstdint>

#include "ChannelOrder.h"
#include "CpuLevel.h"

namespace TARVEX2::imageproc {

// BT.601 luma weights in 16 fractional bits; they add up to exactly 1, so white stays 255.
constexpr std::uint32_t kLumaR = 19595, kLumaG = 38470, kLumaB = 7471;

// Mono8 luma of `n` interleaved three-byte pixels: (kLumaR R + kLumaG G + kLumaB B + 32768) >> 16.
void LumaFromInterleaved(const std::uint8_t* in, ChannelOrder order, std::size_t n, std::uint8_t* out);

// The same computed with the instructions of `level`, which this processor must support; every level
// gives the same bytes.
void LumaFromInterleaved(CpuLevel level, const std::uint8_t* in, ChannelOrder order, std::size_t n,
                         std::uint8_t* out);

}  // namespace TARVEX2::imageproc
