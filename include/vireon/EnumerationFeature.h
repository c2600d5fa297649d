#pragma once

#include <cstdint>

#include "vireon/BaseFeature.h"

namespace Vireon {

class FeatureList;

/// Typed handle of an enumeration feature ("IEnumeration"), by entry name or entry value; the
/// generated wrappers (CPixelFormat, ...) derive from it. Failures and threads as BaseFeature.
class VIREON_API EnumerationFeature : public BaseFeature {
public:
    /// A handle for the camera's feature of this name; see BaseFeature.
    EnumerationFeature(CamBase* camera, const ZylString& name);
    EnumerationFeature(const EnumerationFeature& other);
    ~EnumerationFeature() override;

    /// The entries of the camera's feature; the list belongs to the camera's feature.
    virtual const FeatureList& GetEnumValueList() const;
    /// The current entry's integer value.
    virtual std::int64_t GetInt() const;
    /// Selects the entry with this integer value.
    virtual EnumerationFeature& SetInt(std::int64_t value);
    /// The current entry's name.
    virtual ZylString GetString() const;
    /// Selects the entry of this name.
    virtual EnumerationFeature& SetString(const ZylString& entry);
    /// Whether the feature selects others.
    virtual bool IsSelector() const;
    /// The features it selects; the list belongs to the camera's feature.
    virtual FeatureList& GetSelectedFeatureList() const;

    /// Copies the entry's integer value, read through the other handle, written through this one.
    const EnumerationFeature& operator=(const EnumerationFeature& other);
};

}  // namespace Vireon
