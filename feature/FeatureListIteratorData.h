#pragma once

#include <string>

#include "feature/FeatureListData.h"

// Private record of a Vireon::FeatureListIterator: a list and a name, not a
// pointer into the map, so inserting into the list never invalidates it.
class FeatureListIteratorData {
public:
    virtual ~FeatureListIteratorData() = default;

    FeatureMap* features = nullptr;
    std::string key; // empty: the end
};
