#pragma once

#include <cstdint>
#include <memory>

#include "tarvex2/Export.h"
#include "tarvex2/Node.h"
#include "tarvex2/String.h"

namespace TARVEX2 {

namespace detail {
class ProcessorState;
}  // namespace detail

// Pixels of one image: either outside memory it points at, or a buffer of its own. An image does not
// depend on the processor that created it and may outlive it. Create images with
// ImageProcessor::CreateImage or CreateTransformedImage and give them back with Release.
class TARVEX2_API Image {
public:
    // With data: points at `length` bytes of outside memory, which must stay valid while the image
    // uses it; nothing is copied. Without data (null): owns a new zero-filled buffer of `length` bytes.
    void Init(uint64_t width, uint64_t height, const String& pixelFormat, const void* data, uint64_t length);

    void* GetBuffer() const;
    uint64_t GetLength() const;
    uint64_t GetWidth() const;
    uint64_t GetHeight() const;
    String GetPixelformat() const;

    // Destroys the image; the pointer is invalid afterwards.
    void Release();

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

private:
    friend class ImageProcessor;
    Image() = default;
    ~Image() = default;

    // Points at `length` bytes of a new buffer of its own; zero-filled unless the caller overwrites
    // every byte anyway.
    void Allocate(uint64_t width, uint64_t height, const String& pixelFormat, uint64_t length, bool zeroed);

    uint64_t width_ = 0;
    uint64_t height_ = 0;
    String pixelFormat_;
    const void* data_ = nullptr;
    uint64_t length_ = 0;
    std::unique_ptr<unsigned char[]> owned_;
};

// Converts images between pixel formats: unpacking, demosaicing, sharpening, the colour matrix, YUV and
// colour to mono. Its nodes (GetNodeList) hold the settings of the next conversions and tell which
// formats a source can be converted to. Safe to use from several threads at once; each conversion uses
// the settings as they are when it starts.
class TARVEX2_API ImageProcessor : public INode {
public:
    ImageProcessor();
    ~ImageProcessor() override;
    ImageProcessor(const ImageProcessor&) = delete;
    ImageProcessor& operator=(const ImageProcessor&) = delete;

    // Nodes: "DemosaicingMethod", "SharpeningMode", "SharpeningFactor", "SharpeningSensitivityThreshold",
    // "PixelFormatInfoSelector", "TransformationSupportSelector", "TransformationSupport".
    NodeMap* GetNodeList() override;

    // A new image as Image::Init makes it.
    Image* CreateImage(uint64_t width, uint64_t height, const String& pixelFormat, const void* data,
                       uint64_t length);

    // A new image holding `source` converted to `pixelFormat`. Raises InvalidArgumentException for a
    // null source, an unknown source or target format, or a source buffer shorter than its width,
    // height and format need.
    Image* CreateTransformedImage(const Image* source, const String& pixelFormat);

    // Row by row: output R = m[0][0] R + m[0][1] G + m[0][2] B, and so on. Used for colour targets.
    void SetColorMatrix(const double matrix[3][3]);

private:
    std::unique_ptr<detail::ProcessorState> state_;
};

}  // namespace TARVEX2
