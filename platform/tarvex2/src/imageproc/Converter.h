#pragma once

#include <cstdint>

#include "ColorOutput.h"
#include "Demosaic.h"
#include "PixelFormats.h"
#include "Sharpen.h"

namespace TARVEX2::imageproc {

class WorkerPool;

struct ConversionSettings {
    DemosaicMethod demosaicing = DemosaicMethod::Bilinear3x3;
    SharpeningParams sharpening;
    FixedMatrix matrix;
};

struct SourcePixels {
    const PixelFormatInfo& format;
    const std::uint8_t* data;  // holds at least RequiredLength(format, width, height) bytes
    std::uint64_t width;
    std::uint64_t height;
};

// True when the target stores pixels exactly like the source, so converting is a byte copy.
bool IsSameLayout(const PixelFormatInfo& source, const PixelFormatInfo& target);

// Converts every pixel into `out`, which holds RequiredLength(target, width, height) bytes. Target must be
// Mono8, Mono16 or an 8-bit RGB layout. Large images are split over the pool's threads.
void ConvertPixels(const SourcePixels& source, const PixelFormatInfo& target, const ConversionSettings& settings,
                   WorkerPool& pool, std::uint8_t* out);

}  // namespace TARVEX2::imageproc
