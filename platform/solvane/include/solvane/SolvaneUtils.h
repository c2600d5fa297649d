#pragma once

// Everything of SolvaneUtils.
#include <solvane/utils/core/Uuid.h>
#include <solvane/utils/json/Decoder.h>
#include <solvane/utils/lockFree/ConditionVariable.h>
#include <solvane/utils/text/Format.h>
#include <solvane/utils/tools/DisableCopy.h>
#include <solvane/utils/tools/Flags.h>
