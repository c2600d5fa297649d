#pragma once

#include "vireon/VireonExport.h"

namespace Vireon {

class Image;

// Derive and override ImageCallback; it runs on the camera's image-callback thread.
// Keep the object alive until the callback is disabled or the camera is gone.
class VIREON_API ZylImageCallback {
public:
    ZylImageCallback() = default;
    ZylImageCallback(const ZylImageCallback&) {}
    ZylImageCallback& operator=(const ZylImageCallback&) { return *this; }

    virtual ~ZylImageCallback() = default;
    virtual void ImageCallback(const Image& image) { (void)image; }
};

}  // namespace Vireon
