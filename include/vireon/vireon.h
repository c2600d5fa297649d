#pragma once

// The whole public API of vireon_core.
#include "vireon/VireonExport.h"
#include "vireon/ZylEvent.h"
#include "vireon/ZylEventCallback.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"
#include "vireon/ZylStringList.h"
#include "vireon/ZylStringListIterator.h"
#include "vireon/ZylTrace.h"
#include "vireon/ZylTraceCallback.h"
#include "vireon/ZylTraceSeverity.h"
#include "vireon/ImageInfo.h"
#include "vireon/Image.h"
#include "vireon/ZylImageCallback.h"
#include "vireon/FeatureStack.h"
#include "vireon/CamBase.h"
#include "vireon/Cam.h"
