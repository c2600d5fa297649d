#include "discovery/DeviceText.h"

#include "tarvex2/tarvex2.h"

std::optional<std::string> TryGetDeviceId(TARVEX2::Device* device) {
    if (device == nullptr) {
        return std::nullopt;
    }
    try {
        return device->GetID().str();
    } catch (...) {
        return std::nullopt;
    }
}

std::string DeviceLabel(TARVEX2::Device* device) {
    return device->GetModel().str() + "(" + device->GetSerialNumber().str() + ")";
}
