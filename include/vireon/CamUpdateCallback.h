#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"

namespace Vireon {

class ZylString;

/// Progress of a firmware update (CamUpdate::StartUpdate). Derive and override what you
/// need; the calls come on the thread the update runs on. Register it with
/// CamUpdate::EnableUpdateCallback and keep it alive while the camera connection lives: the
/// camera keeps it until another callback is registered, across DisableUpdateMode, Disconnect and
/// Connect, and every later StartUpdate calls it. Declaring it before the camera object (and every
/// copy of it) is one way.
/// Any exception thrown here is caught and traced at level 3, and the update goes on with its next
/// report.
class VIREON_API CamUpdateCallback {
public:
    CamUpdateCallback() = default;
    CamUpdateCallback(const CamUpdateCallback&) {}
    CamUpdateCallback& operator=(const CamUpdateCallback&) { return *this; }

    virtual ~CamUpdateCallback() = default;
    /// The step the update begins ("Erase", "Write", "Verify", ...).
    virtual void CurrentUpdateStep(const ZylString& step) { (void)step; }
    /// Progress of the current step in percent.
    virtual void UpdateProgress(double progress) { (void)progress; }
    /// The estimated duration of the whole update in seconds, as the consumer library gives it
    /// (the simulated cameras give 3).
    virtual void EstimatedTotalUpdateDuration(std::uint32_t duration) { (void)duration; }
};

}  // namespace Vireon
