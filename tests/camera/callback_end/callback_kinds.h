#pragma once

// The callback kinds that the callback-end probes switch by name: "image", "event" (the device
// event "FrameStart"), "pnp" (the camera's plug-and-play callback) and "list" (the camera list's).

#include <string>

#include "vireon/vireon.h"

namespace callback_kinds {

constexpr const char* kEvent = "FrameStart";

inline void Enable(Vireon::Cam& camera, Vireon::ZylEventCallback& event, Vireon::ZylImageCallback& image,
                   const std::string& kind) {
    if (kind == "image") {
        camera.EnableImageCallback(image);
    } else if (kind == "event") {
        camera.EnableEventCallback(event, kEvent);
    } else if (kind == "pnp") {
        camera.EnablePnPEventCallback(event);
    } else {
        Vireon::CamInfoList::Get().EnablePnPEventCallback(event);
    }
}

inline void Disable(Vireon::Cam& camera, const std::string& kind) {
    if (kind == "image") {
        camera.DisableImageCallback();
    } else if (kind == "event") {
        camera.DisableEventCallback(kEvent);
    } else if (kind == "pnp") {
        camera.DisablePnPEventCallback();
    } else {
        Vireon::CamInfoList::Get().DisablePnPEventCallback();
    }
}

}  // namespace callback_kinds
