#pragma once

// Hands the consumer library's firmware-update progress to the application's callback.
// One per camera connector, shared by every copy of the camera and every CamUpdate.

#include <atomic>
#include <cstdint>

#include "tarvex2/FirmwareUpdate.h"

namespace Vireon {
class CamUpdateCallback;
}

class UpdateProgressWrapper : public TARVEX2::GenericFirmwareUpdateProgress {
public:
    UpdateProgressWrapper() = default;
    UpdateProgressWrapper(const UpdateProgressWrapper&) = delete;
    UpdateProgressWrapper& operator=(const UpdateProgressWrapper&) = delete;

    void CurrentUpdateStep(TARVEX2::String step) override;
    void UpdateProgress(double progress) override;
    void EstimatedTotalUpdateDuration(std::uint32_t duration) override;
    // Replaces the registered callback (not owned); the update may be running meanwhile.
    virtual void SetUpdateCallback(const Vireon::CamUpdateCallback* callback);

private:
    std::atomic<Vireon::CamUpdateCallback*> callback{nullptr};
};
