#pragma once

#include <cstddef>
#include <cstdint>

namespace TARVEX2::imageproc {

// out[3i] = a[i], out[3i+1] = b[i], out[3i+2] = c[i].
void Interleave3(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, std::size_t n,
                 std::uint8_t* out);

// As Interleave3 with a fourth byte of 0xFF per pixel.
void Interleave3Opaque(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, std::size_t n,
                       std::uint8_t* out);

// The reverse of Interleave3: a[i] = in[3i], b[i] = in[3i+1], c[i] = in[3i+2].
void Deinterleave3(const std::uint8_t* in, std::size_t n, std::uint8_t* a, std::uint8_t* b, std::uint8_t* c);

}  // namespace TARVEX2::imageproc
