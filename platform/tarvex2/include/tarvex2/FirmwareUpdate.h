/*
 * Declares the firmware-update API: GenericFirmwareUpdate is bound to one Device when it is
 * constructed and keeps its work behind an opaque impl_ pointer, while
 * GenericFirmwareUpdateProgress is a callback object that StartUpdate is given. Copying the
 * updater is deleted, so two updaters never share one impl_.
 */
#pragma once

#include <cstdint>

#include "tarvex2/Export.h"
#include "tarvex2/String.h"

namespace TARVEX2 {

namespace detail {
class FirmwareUpdateImpl;
}

class Device;

// Receives the progress of GenericFirmwareUpdate::StartUpdate.
class TARVEX2_API GenericFirmwareUpdateProgress {
public:
    virtual ~GenericFirmwareUpdateProgress();
    // These hooks are virtual but not pure, so a progress receiver can override only the reports
    // it cares about.
    virtual void CurrentUpdateStep(String step);
    virtual void UpdateProgress(double percent);
    virtual void EstimatedTotalUpdateDuration(uint32_t seconds);
};

// Firmware update of one device.
class TARVEX2_API GenericFirmwareUpdate {
public:
    explicit GenericFirmwareUpdate(Device* device);
    virtual ~GenericFirmwareUpdate();

    void EnableUpdateMode(bool flag);
    void DisableUpdateMode();
    bool IsLegacyUpdateDevice();
    void SetUpdateContainer(const String& path);
    uint32_t GetUpdateCount();
    uint32_t GetUpdateInfoCount(uint32_t index);
    String GetUpdateInfoKey(uint32_t index, uint32_t infoIndex);
    String GetUpdateInfoValue(uint32_t index, uint32_t infoIndex);
    String GetDeviceFirmwareVersion(uint32_t index);
    // Updates are chosen by index, alongside GetUpdateCount and the per-index info and version
    // getters.
    void StartUpdate(uint32_t index, GenericFirmwareUpdateProgress* progress);

    GenericFirmwareUpdate(const GenericFirmwareUpdate&) = delete;
    GenericFirmwareUpdate& operator=(const GenericFirmwareUpdate&) = delete;

private:
    detail::FirmwareUpdateImpl* impl_;
};

} // namespace TARVEX2
