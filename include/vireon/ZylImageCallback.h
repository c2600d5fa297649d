#pragma once

#include "vireon/VireonExport.h"

namespace Vireon {

class Image;

/// Receives images: derive, override ImageCallback and register with CamBase::EnableImageCallback.
/// Keep the object alive until CamBase::DisableImageCallback returns, an EnableImageCallback of
/// another callback in its place returns, or the last object of the camera (camera objects and their
/// copies, CamUtils, CamFile, CamUpdate) is gone: whichever of them returns on a thread, no call of
/// the callback runs then, even when another one of them took the callback out first. The camera
/// keeps it across Disconnect and Connect. Like DisableImageCallback, letting go of the last camera
/// object waits for a call under way, unless it happens inside that call (then no call follows once
/// it returns): a callback that waits for the thread that lets go of its camera deadlocks. While the
/// process ends (see CamBase) such a wait lasts only until the end's deadline and never waits for
/// the call in which the process exits.
class VIREON_API ZylImageCallback {
public:
    ZylImageCallback() = default;
    ZylImageCallback(const ZylImageCallback&) {}
    ZylImageCallback& operator=(const ZylImageCallback&) { return *this; }

    virtual ~ZylImageCallback() = default;
    /// Called once per image on the camera's image-callback thread, one call at a time. The image
    /// may be copied and kept; its stream buffer returns to the stream when the last copy is gone.
    /// Any exception it raises is caught and traced at level 4, and delivery goes on. The default
    /// does nothing.
    virtual void ImageCallback(const Image& image) { (void)image; }
};

}  // namespace Vireon
