#pragma once

#include <cstdint>
#include <string>

#include "vireon/CamInfo.h"

namespace TARVEX2 {
class Device;
}

// The side of CamInfo that fills a description from a consumer-library device.
class CamInfoInternal : public Vireon::CamInfo {
public:
    // Fills the fields in order; a consumer-library failure stops the filling and leaves the
    // remaining fields as they were.
    virtual void Connect(TARVEX2::Device* device);
    // Text or integer of a readable node of the device module; empty or 0 otherwise.
    virtual Vireon::ZylString GetNodeString(TARVEX2::Device* device, const std::string& name);
    virtual std::int64_t GetNodeValue(TARVEX2::Device* device, const std::string& name);
};
