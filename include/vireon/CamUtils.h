#pragma once

#include "vireon/VireonExport.h"

class CamData;

namespace Vireon {

// A camera's file access and firmware update (these come in a later version; for now
// the utilities only name their camera).
class VIREON_API CamUtils {
public:
    explicit CamUtils(CamData* camera);
    virtual ~CamUtils();

private:
    CamData* camera;
};

}  // namespace Vireon
