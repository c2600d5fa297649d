#pragma once

// The whole public API of vireon_core.
#include "vireon/VireonExport.h"
#include "vireon/Feature.h"
#include "vireon/FeatureList.h"
#include "vireon/FeatureListIterator.h"
