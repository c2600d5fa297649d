#pragma once

// The whole public API of vireon_core.
#include "vireon/VireonExport.h"
#include "vireon/ImageInfo.h"
#include "vireon/Image.h"
#include "vireon/ZylImageCallback.h"
#include "vireon/FeatureStack.h"
#include "vireon/CamBase.h"
#include "vireon/Cam.h"
#include "vireon/CamUtils.h"
