#pragma once

#include <string>

#include "feature/DisplayNameIndex.h"
#include "feature/FeatureMap.h"

// Private record of a Vireon::FeatureList.
class FeatureListData {
public:
    virtual ~FeatureListData() = default;

    FeatureMap features;
    // label of the camera whose node map filled the list; context of the internal lookup's lines
    std::string label;
    // Every change of `features` invalidates it.
    DisplayNameIndex displayNames;

    // The key under which `name` is found: the name itself, else the first feature whose display
    // name it is; empty when neither.
    std::string KeyOf(const std::string& name)
    {
        if (name.empty() || features.count(name) != 0) {
            return name;
        }
        return displayNames.Resolve(features, name);
    }
};
