#pragma once

#include <string>
#include <unordered_map>

#include "feature/FeatureInternal.h"

// Features of a list under their names (byte for byte, case-sensitive).
using FeatureMap = std::unordered_map<std::string, FeatureInternal>;

// Private record of a Vireon::FeatureList.
class FeatureListData {
public:
    virtual ~FeatureListData() = default;

    FeatureMap features;
    // label of the camera whose node map filled the list; context of the internal lookup's lines
    std::string label;
};
