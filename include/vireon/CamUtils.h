#pragma once

#include "vireon/CamFile.h"
#include "vireon/CamUpdate.h"
#include "vireon/VireonExport.h"

class CamData;

namespace Vireon {

/// A camera's file access and firmware update, both over the camera that
/// CamBase::GetUtils() was called on; see CamFile and CamUpdate.
class VIREON_API CamUtils {
public:
    /// The utilities over a camera's data.
    explicit CamUtils(CamData* camera);
    virtual ~CamUtils();

    /// Files stored on the camera.
    CamFile camFile;
    /// The camera's firmware update.
    CamUpdate camUpdate;
};

}  // namespace Vireon
