#pragma once

// Private record of a CamUpdate: the camera connector and the availability check.

#include <cstdint>
#include <memory>
#include <string>

#include "camera/AvailabilityChecker.h"

namespace TARVEX2 {
class GenericFirmwareUpdate;
}

namespace Vireon {
class ZylString;
}

class CameraConnector;

class CamUpdateData {
public:
    explicit CamUpdateData(std::shared_ptr<CameraConnector> connector);
    CamUpdateData(const CamUpdateData& other);
    CamUpdateData& operator=(const CamUpdateData&) = delete;

    virtual ~CamUpdateData();
    // The connector enters update mode; false when it was in update mode already.
    virtual bool EnterUpdateMode();
    // The connector leaves update mode.
    virtual void LeaveUpdateMode();
    // The connector's firmware updater, taken under the state lock and kept alive by the
    // caller for its call; NoAccessException "Device is not in update mode!" without one.
    virtual std::shared_ptr<TARVEX2::GenericFirmwareUpdate> GetFirmwareUpdate(const char* method,
                                                                              const void* object) const;
    // The value of the first piece of information named `key` of update `index`, or "".
    virtual Vireon::ZylString GetUpdateInfo(std::uint32_t index, const std::string& key) const;

    std::string Label() const;

    std::shared_ptr<CameraConnector> connector;
    std::shared_ptr<AvailabilityChecker> checker;
};
