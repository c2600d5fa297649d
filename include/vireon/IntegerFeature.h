#pragma once

#include <cstdint>

#include "vireon/BaseFeature.h"
#include "vireon/Feature.h"
#include "vireon/WideInteger.h"

namespace Vireon {

class FeatureList;

/// Typed handle of an integer feature ("IInteger"). Failures and threads as BaseFeature.
class VIREON_API IntegerFeature : public BaseFeature {
public:
    /// A handle for the camera's feature of this name; see BaseFeature.
    IntegerFeature(CamBase* camera, const ZylString& name);
    IntegerFeature(const IntegerFeature& other);
    ~IntegerFeature() override;

    /// The value (Feature::GetInt).
    virtual std::int64_t Get() const;
    /// Writes the value, adjusted into range and increment when the camera's adjust mode is on.
    virtual IntegerFeature& Set(std::int64_t value);
    /// The smallest value.
    virtual std::int64_t GetMin() const;
    /// The largest value.
    virtual std::int64_t GetMax() const;
    /// The increment, or 0 when there is none.
    virtual std::int64_t GetInc() const;
    /// The value as text.
    virtual ZylString GetString();
    /// The unit, or an empty text.
    virtual ZylString GetUnit();
    /// The representation ("Linear", "HexNumber", "IPV4Address", ...).
    virtual ZylString GetRepresentation();
    /// Whether the feature selects others.
    virtual bool IsSelector() const;
    /// The features it selects; the list belongs to the camera's feature.
    virtual FeatureList& GetSelectedFeatureList() const;

    /// Set(value).
    IntegerFeature& operator=(std::int64_t value);
    /// Set(value).
    IntegerFeature& operator=(int value);
    /// Set(value) for the other integer types, so that a value the library hands out (an image's
    /// width, a count) assigns as it is. A value above INT64_MAX is refused as Feature::operator=
    /// refuses it.
    template <class T, EnableIfWideInteger<T> = 0>
    IntegerFeature& operator=(T value)
    {
        if (FitsInt64(value)) {
            return Set(static_cast<std::int64_t>(value));
        }
        Resolve() = value;
        return *this;
    }
    /// Copies the value: reads the other handle's feature, then writes this one's.
    const IntegerFeature& operator=(const IntegerFeature& other);
    /// Get().
    operator std::int64_t() const;
};

}  // namespace Vireon
