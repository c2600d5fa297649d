/*
 * Builds images from raw buffers and converts an image to another pixel format. A conversion first
 * checks the source, the target format and the buffer sizes. It then either copies the bytes
 * unchanged, when the two layouts match, or runs ConvertPixels on the processor's worker pool.
 * ConvertPixels gets the node settings and colour matrix as read when that call started. The
 * matrix is the only shared value read and written under a mutex, so SetColorMatrix can run while
 * conversions take their snapshot. Images that have not been returned yet are held with
 * ImageReleaser, so a throw calls Release on them.
 */
#include "tarvex2/ImageProcessor.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string>

#include "Converter.h"
#include "PixelFormats.h"
#include "ProcessorNodes.h"
#include "WorkerPool.h"
#include "tarvex2/Exceptions.h"

namespace TARVEX2 {
namespace detail {

// Everything a processor owns: its nodes, its colour matrix and its helper threads.
class ProcessorState {
public:
    ProcessorState() : pool(imageproc::WorkerPool::DefaultHelpers()) {}

    // Demosaicing and sharpening are read from the nodes without the lock; only the matrix copy is
    // taken under matrixMutex. The conversion then works from this fixed copy even if
    // SetColorMatrix runs during it.
    imageproc::ConversionSettings Snapshot() const {
        imageproc::ConversionSettings s;
        s.demosaicing = nodes.Demosaicing();
        s.sharpening = nodes.Sharpening();
        std::lock_guard<std::mutex> lock(matrixMutex);
        s.matrix = matrix;
        return s;
    }

    void SetMatrix(const imageproc::FixedMatrix& m) {
        std::lock_guard<std::mutex> lock(matrixMutex);
        matrix = m;
    }

    imageproc::ProcessorNodes nodes;
    imageproc::WorkerPool pool;

private:
    mutable std::mutex matrixMutex;
    imageproc::FixedMatrix matrix;  // identity until set
};

}  // namespace detail

namespace {

constexpr const char* kTransform = "ImageProcessor::CreateTransformedImage";

// Every refusal names kTransform as its origin. Being [[noreturn]] lets the checks below fall
// through without a return.
[[noreturn]] void Refuse(const std::string& why) { throw Exceptions::InvalidArgumentException(why, kTransform); }

// Accepted targets are whatever IsColorTarget allows, plus Mono with 8 bits in bytes or 16 bits in
// words. Formats with the source's own layout never reach this check, because
// CreateTransformedImage accepts them for copying first.
bool IsTarget(const imageproc::PixelFormatInfo& f) {
    using imageproc::Family;
    using imageproc::Packing;
    if (imageproc::IsColorTarget(f)) {
        return true;
    }
    return f.family == Family::Mono && ((f.packing == Packing::Byte && f.bits == 8) ||
                                        (f.packing == Packing::Word && f.bits == 16));
}

// Releases an image that has not been handed out yet.
struct ImageReleaser {
    void operator()(Image* image) const { image->Release(); }
};

}  // namespace

ImageProcessor::ImageProcessor() : state_(std::make_unique<detail::ProcessorState>()) {}

ImageProcessor::~ImageProcessor() = default;

NodeMap* ImageProcessor::GetNodeList() { return state_->nodes.Map(); }

Image* ImageProcessor::CreateImage(uint64_t width, uint64_t height, const String& pixelFormat, const void* data,
                                   uint64_t length) {
    // If Init throws, ImageReleaser calls Release on the image; release() passes ownership to the
    // caller only after Init succeeded.
    std::unique_ptr<Image, ImageReleaser> image(new Image());
    image->Init(width, height, pixelFormat, data, length);
    return image.release();
}

Image* ImageProcessor::CreateTransformedImage(const Image* source, const String& pixelFormat) {
    if (source == nullptr) {
        Refuse("no source image");
    }
    const std::string& sourceName = source->pixelFormat_.str();
    const imageproc::PixelFormatInfo* from = imageproc::FindFormat(sourceName);
    if (from == nullptr) {
        Refuse("source pixel format '" + sourceName + "' is not supported");
    }
    const imageproc::PixelFormatInfo* to = imageproc::FindFormat(pixelFormat.str());
    // Same layout means the bytes can be copied as they are, and this is allowed even when the
    // target would fail IsTarget.
    const bool copy = to != nullptr && imageproc::IsSameLayout(*from, *to);
    if (to == nullptr || (!copy && !IsTarget(*to))) {
        Refuse("cannot convert '" + sourceName + "' to '" + pixelFormat.str() + "'");
    }
    const uint64_t width = source->width_;
    const uint64_t height = source->height_;
    const uint64_t need = imageproc::RequiredLength(*from, width, height);
    const uint64_t outLength = imageproc::RequiredLength(*to, width, height);
    const bool empty = width == 0 || height == 0;
    // A required length of zero for an image with both sides non-zero is treated as a size that
    // does not fit and is refused. A 0-wide or 0-high image passes with zero lengths.
    if (!empty && (need == 0 || outLength == 0)) {
        Refuse("image size " + std::to_string(width) + " x " + std::to_string(height) + " is too large");
    }
    const void* pixels = source->GetBuffer();
    // The source must hold at least `need` bytes, and extra bytes are ignored. A null buffer
    // passes only when need is 0, for example for a 0 x 480 image, and the message then reports 0
    // bytes.
    if (source->length_ < need || (need > 0 && pixels == nullptr)) {
        Refuse("source buffer of " + std::to_string(pixels == nullptr ? 0 : source->length_) +
               " bytes is shorter than the " + std::to_string(need) + " bytes that " + std::to_string(width) +
               " x " + std::to_string(height) + " " + sourceName + " need");
    }

    // Held by ImageReleaser until the return, so a throw from Allocate or ConvertPixels releases
    // it.
    std::unique_ptr<Image, ImageReleaser> result(new Image());
    result->Allocate(width, height, pixelFormat, outLength, false);
    auto* out = static_cast<unsigned char*>(result->GetBuffer());
    if (copy) {
        // Skipping memcpy for zero bytes keeps a null source buffer of an empty image away from
        // it.
        if (need > 0) {
            std::memcpy(out, pixels, need);
        }
    } else if (!empty) {
        // Taken per call, so a matrix set during this conversion applies only to later ones.
        const imageproc::ConversionSettings settings = state_->Snapshot();
        imageproc::ConvertPixels({*from, static_cast<const std::uint8_t*>(pixels), width, height}, *to, settings,
                                 state_->pool, out);
    }
    return result.release();
}

void ImageProcessor::SetColorMatrix(const double matrix[3][3]) {
    // Cells are row-major: for example matrix[1][2] lands in cells[5].
    std::array<double, 9> cells{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            cells[3 * row + col] = matrix[row][col];
        }
    }
    state_->SetMatrix(imageproc::FixedMatrix::FromDoubles(cells));
}

}  // namespace TARVEX2
