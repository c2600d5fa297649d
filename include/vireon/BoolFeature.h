#pragma once

#include "vireon/BaseFeature.h"

namespace Vireon {

/// Typed handle of a boolean feature ("IBoolean"). Failures and threads as BaseFeature.
class VIREON_API BoolFeature : public BaseFeature {
public:
    /// A handle for the camera's feature of this name; see BaseFeature.
    BoolFeature(CamBase* camera, const ZylString& name);
    BoolFeature(const BoolFeature& other);
    ~BoolFeature() override;

    /// The value (Feature::GetBool).
    virtual bool Get() const;
    /// Writes the value.
    virtual BoolFeature& Set(bool value);
    /// The value as text.
    virtual ZylString GetString();

    /// Set(value).
    BoolFeature& operator=(bool value);
    /// Copies the value: reads the other handle's feature, then writes this one's.
    const BoolFeature& operator=(const BoolFeature& other);
    /// Get().
    operator bool() const;
};

}  // namespace Vireon
