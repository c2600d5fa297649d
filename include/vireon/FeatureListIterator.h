#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class FeatureListIteratorData;
class FeatureListIteratorInternal;

namespace Vireon {

class Feature;

// A position in a FeatureList, held as the current feature's name: it stays
// usable while features are inserted and is valid while its list lives.
class VIREON_API FeatureListIterator {
public:
    FeatureListIterator();
    FeatureListIterator(const FeatureListIterator& other);
    virtual ~FeatureListIterator();

    const FeatureListIterator& operator=(const FeatureListIterator& other);

    virtual bool operator==(const FeatureListIterator& other);
    virtual bool operator==(const FeatureListIterator& other) const;
    virtual bool operator!=(const FeatureListIterator& other) const;
    virtual bool operator!=(const FeatureListIterator& other);
    virtual ZylString GetName() const;

    Feature& operator*() const;
    FeatureListIterator& operator++();
    FeatureListIterator operator++(int);

private:
    friend class ::FeatureListIteratorInternal;
    FeatureListIteratorData* data;
};

} // namespace Vireon
