#pragma once

#include <cstddef>
#include <cstdint>

namespace TARVEX2::imageproc {

enum class SharpeningMode : std::uint8_t { Off, Global, Adaptive, ActiveNoiseReduction };

struct SharpeningParams {
    SharpeningMode mode = SharpeningMode::Off;
    int factor = 2;     // 1 .. 5
    int threshold = 3;  // 1 .. 5
};

// Sharpens the middle of three rows of one channel. Each row must be readable at columns -1 and width.
// Results stay within 0 .. 2^bits - 1.
void SharpenRow(const SharpeningParams& params, int bits, const std::uint8_t* up, const std::uint8_t* mid,
                const std::uint8_t* down, std::size_t width, std::uint8_t* out);
void SharpenRow(const SharpeningParams& params, int bits, const std::uint16_t* up, const std::uint16_t* mid,
                const std::uint16_t* down, std::size_t width, std::uint16_t* out);

}  // namespace TARVEX2::imageproc
