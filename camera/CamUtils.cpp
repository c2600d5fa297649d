/*
 * Bundles a camera's file and update front ends, both built from the same CamData.
 */
#include "vireon/CamUtils.h"

namespace Vireon {

CamUtils::CamUtils(CamData* camera) : camFile(camera), camUpdate(camera) {}

CamUtils::~CamUtils() = default;

}  // namespace Vireon
