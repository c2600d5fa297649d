#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"

class ImageInfoData;

namespace Vireon {

class ZylString;

/// Compression of an image's data.
enum ZylImageCompression : std::int32_t {
    ZylImageCompressionNone = 0,  ///< raw pixels
    ZylImageCompressionJpeg = 1   ///< a JPEG file's bytes
};

/// Metadata of one image of a stream buffer (size, offsets, padding, pixel format, segment), the base
/// of Image and the result of CamBase::GetImageInfo. A plain value: the getters return stored fields
/// (0 or empty where the camera gave none) and never raise; one object may be used by one thread at a
/// time.
class VIREON_API ImageInfo {
public:
    /// Empty metadata (every field 0).
    ImageInfo();
    ImageInfo(const ImageInfo& other);
    const ImageInfo& operator=(const ImageInfo& other);

    virtual ~ImageInfo();
    /// Height in lines.
    virtual std::uint64_t GetHeight() const;
    /// Vertical offset of the image in the sensor.
    virtual std::uint64_t GetYOffset() const;
    /// Padding bytes after the image.
    virtual std::uint64_t GetYPadding() const;
    /// Width in pixels.
    virtual std::uint64_t GetWidth() const;
    /// Horizontal offset of the image in the sensor.
    virtual std::uint64_t GetXOffset() const;
    /// Padding bytes at the end of each line.
    virtual std::uint64_t GetXPadding() const;
    /// The pixel format name ("Mono8", "BayerRG8", ...).
    virtual ZylString GetPixelFormat() const;
    /// Length of the image data in bytes.
    virtual std::uint64_t GetSize() const;
    /// GenDC group id.
    virtual std::uint64_t GetGroupID() const;
    /// GenDC source id.
    virtual std::uint64_t GetSourceID() const;
    /// GenDC region id.
    virtual std::uint64_t GetRegionID() const;
    /// Whether the data is raw pixels or a JPEG file.
    virtual ZylImageCompression GetCompression() const;
    /// Whether the image's buffer segment holds more than this image.
    virtual bool IsSegmentShared() const;
    /// Offset of the image within its buffer segment.
    virtual std::uint64_t GetSegmentOffset() const;
    /// Size of that segment in bytes.
    virtual std::uint64_t GetSegmentSize() const;
    /// Index of that segment.
    virtual std::uint32_t GetSegmentIndex() const;

protected:
    ImageInfoData* infoData;
};

}  // namespace Vireon
