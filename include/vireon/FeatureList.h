#pragma once

#include <cstdint>

#include "vireon/Feature.h"
#include "vireon/FeatureListIterator.h"
#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class FeatureListData;
class FeatureListInternal;

namespace Vireon {

// Features by name. Lookups accept a feature's name or, failing that, its display name.
class VIREON_API FeatureList {
public:
    FeatureList();
    FeatureList(const FeatureList& other);
    virtual ~FeatureList();

    virtual const FeatureList& operator=(const FeatureList& other);
    virtual Feature& operator[](const ZylString& name);
    virtual bool HasFeature(const ZylString& name) const;
    virtual bool IsReadable(const ZylString& name) const;
    virtual bool IsWritable(const ZylString& name) const;
    virtual uint64_t GetSize() const;
    virtual FeatureListIterator begin() const;
    virtual FeatureListIterator end() const;
    virtual FeatureListIterator find(const ZylString& name) const;

private:
    friend class ::FeatureListInternal;
    FeatureListData* data;
};

} // namespace Vireon
