#pragma once

#include <string>

#include "feature/FeatureListData.h"
#include "vireon/FeatureListIterator.h"

class FeatureListIteratorInternal : public Vireon::FeatureListIterator {
public:
    // Positions the iterator at a name, or at the feature whose display name it is.
    virtual void Connect(FeatureMap* features, const std::string& key);
};
