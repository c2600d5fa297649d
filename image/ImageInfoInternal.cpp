/*
 * Fills the metadata record of an ImageInfo from the consumer library's description of one image
 * and of the segment that holds it.
 */
#include "image/ImageInfoInternal.h"

#include <string>

#include "image/ImageInfoData.h"
#include "tarvex2/tarvex2.h"

ImageInfoInternal::ImageInfoInternal(TARVEX2::SegmentInfo& segment, const TARVEX2::ImageInfo& image) {
    // Fields are written in place into the record behind the inherited infoData pointer.
    ImageInfoData& d = *infoData;
    d.height = image.GetHeight();
    d.width = image.GetWidth();
    d.size = image.GetImageLength();
    d.segmentOffset = image.GetImageOffset();
    d.sourceId = image.GetSourceID();
    d.regionId = image.GetRegionID();
    d.xOffset = image.GetXOffset();
    d.yOffset = image.GetYOffset();
    d.yPadding = image.GetYPadding();
    d.xPadding = image.GetXPadding();
    d.groupId = image.GetGroupID();
    d.pixelFormat = image.GetPixelFormat().c_str();
    d.segmentSize = segment.GetSize();
    // The position is narrowed to 32 bits to fit segmentIndex.
    d.segmentIndex = static_cast<std::uint32_t>(segment.GetPosition());
    // Only the exact type name "Jpeg" marks compression; any other, such as "jpeg", counts as
    // uncompressed.
    d.compression = std::string(image.GetImageType().c_str()) == "Jpeg" ? Vireon::ZylImageCompressionJpeg
                                                                        : Vireon::ZylImageCompressionNone;
}
