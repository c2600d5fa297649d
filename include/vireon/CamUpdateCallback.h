#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"

namespace Vireon {

class ZylString;

// Progress of a firmware update (CamUpdate::StartUpdate). Derive and override what you
// need; the calls come on the thread the update runs on. Register it with
// CamUpdate::EnableUpdateCallback and keep it alive while the camera connection lives.
// An exception thrown here is traced and does not stop the update.
class VIREON_API CamUpdateCallback {
public:
    CamUpdateCallback() = default;
    CamUpdateCallback(const CamUpdateCallback&) {}
    CamUpdateCallback& operator=(const CamUpdateCallback&) { return *this; }

    virtual ~CamUpdateCallback() = default;
    virtual void CurrentUpdateStep(const ZylString& step) { (void)step; }
    virtual void UpdateProgress(double progress) { (void)progress; }
    virtual void EstimatedTotalUpdateDuration(std::uint32_t duration) { (void)duration; }
};

}  // namespace Vireon
