#pragma once

#include <cstdint>

#include "vireon/Feature.h"
#include "vireon/FeatureListIterator.h"
#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class FeatureListData;
class FeatureListInternal;

namespace Vireon {

/// Features by name: the camera's features (CamBase::GetFeatureList), its runtime information, an
/// enumeration's entries, a selector's selected features, an image's chunk data. Lookups accept a
/// feature's name or, failing that, its display name. Copies hold copies of the features (sharing
/// their nodes and stored values).
///
/// Threads: no lock. Several threads may read one list at once while nobody assigns it; the lists
/// that a camera hands out are complete when handed out and are not changed afterwards.
class VIREON_API FeatureList {
public:
    /// An empty list.
    FeatureList();
    /// A list with a copy of each of the other's features.
    FeatureList(const FeatureList& other);
    virtual ~FeatureList();

    /// Replaces the content by copies of the other's features; no value is read or written.
    virtual const FeatureList& operator=(const FeatureList& other);
    /// The feature of this name or display name.
    /// Raises FeatureAccessException "Could not get feature '<name>'!" when there is none.
    virtual Feature& operator[](const ZylString& name);
    /// Whether the list holds a feature of this name or display name.
    virtual bool HasFeature(const ZylString& name) const;
    /// Whether the feature is readable now; false when the list does not hold it.
    /// Raises FeatureAccessException when the feature cannot be asked.
    virtual bool IsReadable(const ZylString& name) const;
    /// Whether the feature is writable now (may stop acquisition to find out); false when the list
    /// does not hold it. Raises FeatureAccessException when the feature cannot be asked.
    virtual bool IsWritable(const ZylString& name) const;
    /// The number of features.
    virtual uint64_t GetSize() const;
    /// Iterator at the first feature (the order is unspecified).
    virtual FeatureListIterator begin() const;
    /// The end position.
    virtual FeatureListIterator end() const;
    /// Iterator at the feature of this name or display name, or end().
    virtual FeatureListIterator find(const ZylString& name) const;

private:
    friend class ::FeatureListInternal;
    FeatureListData* data;
};

} // namespace Vireon
