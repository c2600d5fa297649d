#pragma once

#include <string>
#include <unordered_map>

#include "feature/FeatureInternal.h"

// Features of a list under their names (byte for byte, case-sensitive).
using FeatureMap = std::unordered_map<std::string, FeatureInternal>;
