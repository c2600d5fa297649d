#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class FeatureListIteratorData;
class FeatureListIteratorInternal;

namespace Vireon {

class Feature;

/// A position in a FeatureList, held as the current feature's name: it stays usable while features
/// are inserted and is valid while its list lives. Use it on the thread that uses its list.
class VIREON_API FeatureListIterator {
public:
    /// Attached to no list, at the end position.
    FeatureListIterator();
    FeatureListIterator(const FeatureListIterator& other);
    virtual ~FeatureListIterator();

    /// Takes the other's list and position.
    const FeatureListIterator& operator=(const FeatureListIterator& other);

    /// Equal when both designate the same feature name; the lists are not compared.
    virtual bool operator==(const FeatureListIterator& other);
    /// Equal when both designate the same feature name; the lists are not compared.
    virtual bool operator==(const FeatureListIterator& other) const;
    /// The negation of operator==.
    virtual bool operator!=(const FeatureListIterator& other) const;
    /// The negation of operator==.
    virtual bool operator!=(const FeatureListIterator& other);
    // Not virtual, and symmetric: without them C++20 finds a comparison of two non-const iterators
    // ambiguous with its reversed form (clang's -Wambiguous-reversed-operator).
    /// The same comparison, for a non-const iterator.
    bool operator==(FeatureListIterator& other)
    {
        return this->operator==(static_cast<const FeatureListIterator&>(other));
    }
    /// The same comparison, for a temporary iterator.
    bool operator==(FeatureListIterator&& other)
    {
        return this->operator==(static_cast<const FeatureListIterator&>(other));
    }
    /// The negation of operator==, for a non-const iterator.
    bool operator!=(FeatureListIterator& other)
    {
        return this->operator!=(static_cast<const FeatureListIterator&>(other));
    }
    /// The negation of operator==, for a temporary iterator.
    bool operator!=(FeatureListIterator&& other)
    {
        return this->operator!=(static_cast<const FeatureListIterator&>(other));
    }
    /// The current feature's name; empty at the end.
    virtual ZylString GetName() const;

    /// The current feature. Raises FeatureAccessException "Iterator is not connected to a valid
    /// feature" at the end or when the list has no feature of that name.
    Feature& operator*() const;
    /// Steps to the next feature; at the end it stays there.
    FeatureListIterator& operator++();
    /// Steps to the next feature and returns the old position.
    FeatureListIterator operator++(int);

private:
    friend class ::FeatureListIteratorInternal;
    FeatureListIteratorData* data;
};

} // namespace Vireon
