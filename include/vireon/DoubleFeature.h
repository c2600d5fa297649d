#pragma once

#include <cstdint>

#include "vireon/BaseFeature.h"

namespace Vireon {

/// Typed handle of a floating-point feature ("IFloat"). Failures and threads as BaseFeature.
class VIREON_API DoubleFeature : public BaseFeature {
public:
    /// A handle for the camera's feature of this name; see BaseFeature.
    DoubleFeature(CamBase* camera, const ZylString& name);
    DoubleFeature(const DoubleFeature& other);
    ~DoubleFeature() override;

    /// The value (Feature::GetDouble).
    virtual double Get() const;
    /// Writes the value, adjusted into range when the camera's adjust mode is on.
    virtual DoubleFeature& Set(double value);
    /// The smallest value.
    virtual double GetMin() const;
    /// The largest value.
    virtual double GetMax() const;
    /// The increment, or 0 when there is none.
    virtual double GetInc() const;
    /// The number of digits to show.
    virtual std::uint64_t GetPrecision() const;
    /// The value as text.
    virtual ZylString GetString();
    /// The unit, or an empty text.
    virtual ZylString GetUnit();
    /// The representation ("Linear", "Logarithmic", ...).
    virtual ZylString GetRepresentation();

    /// Set(value).
    DoubleFeature& operator=(double value);
    /// Copies the value: reads the other handle's feature, then writes this one's.
    const DoubleFeature& operator=(const DoubleFeature& other);
    /// Get().
    operator double() const;
};

}  // namespace Vireon
