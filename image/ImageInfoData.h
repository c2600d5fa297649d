#pragma once

// Private metadata record of an ImageInfo.

#include <cstdint>
#include <string>

#include "vireon/ImageInfo.h"

namespace TARVEX2 {
class Buffer;
}

class ImageInfoData {
public:
    ImageInfoData() = default;
    ImageInfoData(const ImageInfoData&) = default;
    ImageInfoData& operator=(const ImageInfoData&) = default;

    virtual ~ImageInfoData() = default;
    // Reads the metadata of image `index` of a filled buffer; each read is guarded on its
    // own except the payload type, whose failure passes to the caller.
    virtual void Update(TARVEX2::Buffer* buffer, std::uint32_t index);

    std::uint64_t height = 0;
    std::uint64_t yOffset = 0;
    std::uint64_t yPadding = 0;
    std::uint64_t width = 0;
    std::uint64_t xOffset = 0;
    std::uint64_t xPadding = 0;
    std::string pixelFormat;
    std::uint64_t size = 0;
    std::uint64_t groupId = 0;
    std::uint64_t sourceId = 0;
    std::uint64_t regionId = 0;
    std::uint64_t segmentOffset = 0;
    std::uint64_t segmentSize = 0;
    std::uint32_t segmentIndex = 0;
    Vireon::ZylImageCompression compression = Vireon::ZylImageCompressionNone;
};
