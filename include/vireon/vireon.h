#pragma once

// The whole public API of vireon_core.
#include "vireon/VireonExport.h"
