#pragma once

#include "vireon/CamFile.h"
#include "vireon/CamUpdate.h"
#include "vireon/VireonExport.h"

class CamData;

namespace Vireon {

// A camera's file access and firmware update, both over the camera that
// CamBase::GetUtils() was called on.
class VIREON_API CamUtils {
public:
    explicit CamUtils(CamData* camera);
    virtual ~CamUtils();

    CamFile camFile;
    CamUpdate camUpdate;
};

}  // namespace Vireon
