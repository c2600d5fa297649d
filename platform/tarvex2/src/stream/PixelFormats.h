#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TARVEX2::detail {

// The stream's view of a pixel format; the formats and their codes come from the image processor's table.
struct PixelFormatInfo {
    const char* name;
    uint32_t code;          // PFNC value
    unsigned bitsPerPixel;  // occupied bits per pixel (packed formats: 10 or 12)
    unsigned channels;      // 1 mono/bayer, 3 colour, 2 for YUV 4:2:2 pairs
    bool bayer;
    bool packed;
};

const std::vector<PixelFormatInfo>& AllPixelFormats();
const PixelFormatInfo* FindPixelFormat(const std::string& name);
const PixelFormatInfo* FindPixelFormat(uint32_t code);
// The formats the standard camera offers: "mono" or "bayer".
std::vector<std::string> CameraPixelFormats(const std::string& kind);
// Bytes of one image (packed formats rounded up to whole bytes).
uint64_t ImageBytes(const PixelFormatInfo& format, uint64_t width, uint64_t height);

} // namespace TARVEX2::detail
