#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "PixelFormats.h"

namespace TARVEX2::imageproc {

// Colour matrix in fixed point, 12 fractional bits; coefficients are kept within +-15.99.
struct FixedMatrix {
    std::array<std::int32_t, 9> cells{};
    bool identity = true;

    static FixedMatrix FromDoubles(const std::array<double, 9>& values);
};

// Planar channel rows of `bits` significant bits each; mono sources pass the same row three times.
template <typename Sample>
struct Planar {
    const Sample* r;
    const Sample* g;
    const Sample* b;
    int bits;
};

// Writes `count` pixels of a colour target (RGB8, BGR8, RGBa8, BGRa8 packing): the matrix is applied at
// full precision, then values are cut to 8 bits.
void WriteColor(Packing target, const Planar<std::uint8_t>& in, const FixedMatrix& matrix, std::size_t count,
                std::uint8_t* out);
void WriteColor(Packing target, const Planar<std::uint16_t>& in, const FixedMatrix& matrix, std::size_t count,
                std::uint8_t* out);

// Writes BT.601 luma of planar colour as Mono8 (Byte) or Mono16 (Word).
void WriteLuma(Packing target, const Planar<std::uint8_t>& in, std::size_t count, std::uint8_t* out);
void WriteLuma(Packing target, const Planar<std::uint16_t>& in, std::size_t count, std::uint8_t* out);

// Writes mono samples of `bits` significant bits as Mono8 (Byte) or Mono16 (Word).
void WriteMono(Packing target, const std::uint8_t* in, std::size_t count, std::uint8_t* out);
void WriteMono(Packing target, const std::uint16_t* in, int bits, std::size_t count, std::uint8_t* out);

// Writes Mono8 of `count` little-endian words with `bits` significant bits (higher bits ignored).
void NarrowWords(const std::uint8_t* words, int bits, std::size_t count, std::uint8_t* out);

// Decodes `count` pixels from pixel `first` of an 8-bit RGB source (interleaved, or planar with planes of
// `planePixels` pixels) into planar bytes.
void DecodeRgb(Packing source, const std::uint8_t* data, std::uint64_t planePixels, std::uint64_t first,
               std::size_t count, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b);

// The same for RGB sources of 16-bit words (Rgb16, Bgr16, Planar16); `mask` clears bits above the depth.
void DecodeRgbWords(Packing source, const std::uint8_t* data, std::uint64_t planePixels, std::uint64_t first,
                    std::size_t count, std::uint16_t mask, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b);

// Decodes a YUV source into Y, U and V planes and, when `r` is not null, BT.601 full-range RGB.
// `first` must be a multiple of 4 pixels.
void DecodeYuv(Packing source, const std::uint8_t* data, std::uint64_t first, std::size_t count, std::uint8_t* y,
               std::uint8_t* u, std::uint8_t* v, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b);

}  // namespace TARVEX2::imageproc
