#pragma once

#include <optional>
#include <string>

namespace TARVEX2 {
class Device;
}

// The device's GenTL id, or nothing when the device cannot be asked.
std::optional<std::string> TryGetDeviceId(TARVEX2::Device* device);

// Model immediately followed by the serial number in parentheses: "A12(345)". May raise.
std::string DeviceLabel(TARVEX2::Device* device);
