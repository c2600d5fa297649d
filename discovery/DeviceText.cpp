#include "discovery/DeviceText.h"

#include "core/BestEffort.h"
#include "tarvex2/tarvex2.h"

std::optional<std::string> TryGetDeviceId(TARVEX2::Device* device) {
    if (device == nullptr) {
        return std::nullopt;
    }
    // A device that cannot be asked (it went away) has no id to match: every caller skips it.
    return BestEffortOr(std::optional<std::string>(),
                        [device]() -> std::optional<std::string> { return device->GetID().str(); });
}

std::string DeviceLabel(TARVEX2::Device* device) {
    return device->GetModel().str() + "(" + device->GetSerialNumber().str() + ")";
}
