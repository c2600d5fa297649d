#pragma once

#include <cstddef>
#include <cstdint>

#include "PixelFormats.h"

namespace TARVEX2::imageproc {

// Reads `count` single-component samples starting at pixel `first` of a Mono or Bayer source into
// 16-bit values holding the format's significant bits (higher bits cleared). Reads no byte past the
// ones these pixels occupy.
void UnpackSamples(const PixelFormatInfo& format, const std::uint8_t* data, std::uint64_t first,
                   std::size_t count, std::uint16_t* out);

}  // namespace TARVEX2::imageproc
