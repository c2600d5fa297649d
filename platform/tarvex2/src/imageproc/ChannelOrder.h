#pragma once

namespace TARVEX2::imageproc {

// Order of the three colour bytes of an interleaved 8-bit pixel.
enum class ChannelOrder { Rgb, Bgr };

}  // namespace TARVEX2::imageproc
