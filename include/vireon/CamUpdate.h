#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class CamData;
class CamUpdateData;

namespace Vireon {

class CamUpdateCallback;

// Firmware update of a connected camera. Get one from CamBase::GetUtils().
//
//     update.EnableUpdateMode(false);          // camera leaves streaming, stays open
//     update.SetUpdateFile("firmware.container");
//     for (uint32_t i = 0; i < update.GetUpdateCount(); ++i) { ... GetUpdateDescription(i) ... }
//     update.EnableUpdateCallback(progress);
//     update.StartUpdate(0);
//     update.DisableUpdateMode();              // camera streams again
//
// Everything except EnableUpdateMode, DisableUpdateMode, EnableUpdateCallback and
// IsLegacyUpdateDevice needs update mode; the camera's feature, image and streaming
// operations are refused while it is on.
class VIREON_API CamUpdate {
public:
    explicit CamUpdate(CamData* data);
    CamUpdate(const CamUpdate& other);
    CamUpdate& operator=(const CamUpdate& other);

    virtual ~CamUpdate();
    // The callback stays registered with the camera until another one is registered.
    virtual CamUpdate& EnableUpdateCallback(const CamUpdateCallback& callback);

    CamUpdate& EnableUpdateMode(bool flag);
    CamUpdate& DisableUpdateMode();
    CamUpdate& SetUpdateFile(ZylString file);
    // Updates in the container; 0 when there is none or the container cannot be read.
    std::uint32_t GetUpdateCount();
    ZylString GetUpdateDescription(std::uint32_t index);
    ZylString GetUpdateFirmwareVersion(std::uint32_t index);
    ZylString GetDeviceFirmwareVersion(std::uint32_t index);
    bool IsLegacyUpdateDevice();
    CamUpdate& StartUpdate(std::uint32_t index);

private:
    CamUpdateData* data;
};

}  // namespace Vireon
