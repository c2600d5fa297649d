/*
 * Gives read access to one image's geometry, pixel format, ids, compression and segment layout,
 * all kept in an ImageInfoData record that each ImageInfo allocates itself and deletes in its
 * destructor. Construction, copying and assignment copy the record's contents instead of sharing
 * it, so two ImageInfo objects never point to the same record.
 */
#include "vireon/ImageInfo.h"

#include "image/ImageInfoData.h"
#include "vireon/ZylString.h"

namespace Vireon {

ImageInfo::ImageInfo() : infoData(new ImageInfoData()) {}

ImageInfo::ImageInfo(const ImageInfo& other) : infoData(new ImageInfoData(*other.infoData)) {}

const ImageInfo& ImageInfo::operator=(const ImageInfo& other) {
    // Self-assignment is skipped; otherwise the record's contents are copied into this object's
    // own record.
    if (this != &other) {
        *infoData = *other.infoData;
    }
    return *this;
}

ImageInfo::~ImageInfo() { delete infoData; }

std::uint64_t ImageInfo::GetHeight() const { return infoData->height; }
std::uint64_t ImageInfo::GetYOffset() const { return infoData->yOffset; }
std::uint64_t ImageInfo::GetYPadding() const { return infoData->yPadding; }
std::uint64_t ImageInfo::GetWidth() const { return infoData->width; }
std::uint64_t ImageInfo::GetXOffset() const { return infoData->xOffset; }
std::uint64_t ImageInfo::GetXPadding() const { return infoData->xPadding; }
ZylString ImageInfo::GetPixelFormat() const { return ZylString(infoData->pixelFormat.c_str()); }
std::uint64_t ImageInfo::GetSize() const { return infoData->size; }
std::uint64_t ImageInfo::GetGroupID() const { return infoData->groupId; }
std::uint64_t ImageInfo::GetSourceID() const { return infoData->sourceId; }
std::uint64_t ImageInfo::GetRegionID() const { return infoData->regionId; }
ZylImageCompression ImageInfo::GetCompression() const { return infoData->compression; }
// True when the image fills only part of its segment, e.g. size 4000 in an 8000-byte segment.
// Converted images always report false.
bool ImageInfo::IsSegmentShared() const { return infoData->segmentSize != infoData->size; }
std::uint64_t ImageInfo::GetSegmentOffset() const { return infoData->segmentOffset; }
std::uint64_t ImageInfo::GetSegmentSize() const { return infoData->segmentSize; }
std::uint32_t ImageInfo::GetSegmentIndex() const { return infoData->segmentIndex; }

}  // namespace Vireon
