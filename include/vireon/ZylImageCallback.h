#pragma once

#include "vireon/VireonExport.h"

namespace Vireon {

class Image;

/// Receives images: derive, override ImageCallback and register with CamBase::EnableImageCallback.
/// Keep the object alive until the callback is disabled or the camera is gone.
class VIREON_API ZylImageCallback {
public:
    ZylImageCallback() = default;
    ZylImageCallback(const ZylImageCallback&) {}
    ZylImageCallback& operator=(const ZylImageCallback&) { return *this; }

    virtual ~ZylImageCallback() = default;
    /// Called once per image on the camera's image-callback thread, one call at a time. The image
    /// may be copied and kept; its stream buffer returns to the stream when the last copy is gone.
    /// A ZylException it raises is caught and traced. The default does nothing.
    virtual void ImageCallback(const Image& image) { (void)image; }
};

}  // namespace Vireon
