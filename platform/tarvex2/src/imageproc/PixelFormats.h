#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace TARVEX2::imageproc {

// How the samples of a format sit in memory.
enum class Packing : std::uint8_t {
    Byte,          // one 8-bit sample per pixel
    Word,          // one little-endian 16-bit word per pixel, value in the low bits
    GevPacked,     // two 10/12-bit pixels in three bytes, high bits in bytes 0 and 2
    LsbPacked,     // continuous bit stream, least significant bit first
    Rgb8,
    Bgr8,
    Rgba8,
    Bgra8,
    Uyvy,          // 4:2:2, U Y0 V Y1
    Yuyv,          // 4:2:2, Y0 U Y1 V
    Uyyvyy,        // 4:1:1, U Y0 Y1 V Y2 Y3
    Uyv,           // 4:4:4, U Y V
    Rgb16,         // three little-endian 16-bit words per pixel, R G B
    Bgr16,         // the same, B G R
    Planar8,       // a plane of R bytes, then G, then B
    Planar16,      // the same with 16-bit words
};

enum class Family : std::uint8_t { Mono, Bayer, Rgb, Yuv };

// Colour of the top-left pixel and the one to its right.
enum class BayerPattern : std::uint8_t { None, RG, GB, GR, BG };

struct PixelFormatInfo {
    std::string_view name;
    std::uint32_t code;
    Family family;
    Packing packing;
    std::uint8_t bits;  // significant bits of one sample
    BayerPattern pattern;
};

// The formats this processor reads; canonical names first, then the legacy aliases.
const std::vector<PixelFormatInfo>& SupportedFormats();

// Exact, case-sensitive lookup of a canonical or legacy name; null when unknown.
const PixelFormatInfo* FindFormat(std::string_view name);

// Bytes that width x height pixels of the format need; 0 on overflow.
std::uint64_t RequiredLength(const PixelFormatInfo& format, std::uint64_t width, std::uint64_t height);

// Formats a source can be turned into, in the order the processor lists them.
std::vector<std::string_view> ReachableTargets(const PixelFormatInfo& source);

// The 8-bit interleaved colour layouts that conversions can write.
bool IsColorTarget(const PixelFormatInfo& format);

}  // namespace TARVEX2::imageproc
