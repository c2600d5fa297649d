#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"

class ImageInfoData;

namespace Vireon {

class ZylString;

// Compression of an image's data.
enum ZylImageCompression : std::int32_t {
    ZylImageCompressionNone = 0,
    ZylImageCompressionJpeg = 1
};

// Metadata of one image of a stream buffer (size, offsets, padding, pixel format, segment).
class VIREON_API ImageInfo {
public:
    ImageInfo();
    ImageInfo(const ImageInfo& other);
    const ImageInfo& operator=(const ImageInfo& other);

    virtual ~ImageInfo();
    virtual std::uint64_t GetHeight() const;
    virtual std::uint64_t GetYOffset() const;
    virtual std::uint64_t GetYPadding() const;
    virtual std::uint64_t GetWidth() const;
    virtual std::uint64_t GetXOffset() const;
    virtual std::uint64_t GetXPadding() const;
    virtual ZylString GetPixelFormat() const;
    virtual std::uint64_t GetSize() const;
    virtual std::uint64_t GetGroupID() const;
    virtual std::uint64_t GetSourceID() const;
    virtual std::uint64_t GetRegionID() const;
    virtual ZylImageCompression GetCompression() const;
    virtual bool IsSegmentShared() const;
    virtual std::uint64_t GetSegmentOffset() const;
    virtual std::uint64_t GetSegmentSize() const;
    virtual std::uint32_t GetSegmentIndex() const;

protected:
    ImageInfoData* infoData;
};

}  // namespace Vireon
