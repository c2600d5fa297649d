#pragma once

#include <string>

#include "feature/FeatureListData.h"
#include "vireon/FeatureListIterator.h"

class FeatureListIteratorInternal : public Vireon::FeatureListIterator {
public:
    // Positions the iterator at a list key; any other text gives the end.
    virtual void Connect(FeatureMap* features, const std::string& key);
};
