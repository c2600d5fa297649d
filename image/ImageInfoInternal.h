#pragma once

// An ImageInfo filled from the consumer library's description of one image of a
// stream's buffer layout.

#include "vireon/ImageInfo.h"

namespace TARVEX2 {
class ImageInfo;
class SegmentInfo;
}  // namespace TARVEX2

class ImageInfoInternal : public Vireon::ImageInfo {
public:
    // Raises what the consumer library raises.
    ImageInfoInternal(TARVEX2::SegmentInfo& segment, const TARVEX2::ImageInfo& image);
};
