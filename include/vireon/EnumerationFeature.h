#pragma once

#include <cstdint>

#include "vireon/BaseFeature.h"

namespace Vireon {

class FeatureList;

class VIREON_API EnumerationFeature : public BaseFeature {
public:
    EnumerationFeature(CamBase* camera, const ZylString& name);
    EnumerationFeature(const EnumerationFeature& other);
    ~EnumerationFeature() override;

    // The entries of the camera's feature; the list belongs to the camera's feature.
    virtual const FeatureList& GetEnumValueList() const;
    virtual std::int64_t GetInt() const;
    virtual EnumerationFeature& SetInt(std::int64_t value);
    virtual ZylString GetString() const;
    virtual EnumerationFeature& SetString(const ZylString& entry);
    virtual bool IsSelector() const;
    virtual FeatureList& GetSelectedFeatureList() const;

    // Copies the entry's integer value, read through the other handle, written through this one.
    const EnumerationFeature& operator=(const EnumerationFeature& other);
};

}  // namespace Vireon
