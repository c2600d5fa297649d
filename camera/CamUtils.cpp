#include "vireon/CamUtils.h"

namespace Vireon {

CamUtils::CamUtils(CamData* camera) : camera(camera) { (void)this->camera; }

CamUtils::~CamUtils() = default;

}  // namespace Vireon
