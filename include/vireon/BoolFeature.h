#pragma once

#include "vireon/BaseFeature.h"

namespace Vireon {

class VIREON_API BoolFeature : public BaseFeature {
public:
    BoolFeature(CamBase* camera, const ZylString& name);
    BoolFeature(const BoolFeature& other);
    ~BoolFeature() override;

    virtual bool Get() const;
    virtual BoolFeature& Set(bool value);
    virtual ZylString GetString();

    BoolFeature& operator=(bool value);
    // Copies the value: reads the other handle's feature, then writes this one's.
    const BoolFeature& operator=(const BoolFeature& other);
    operator bool() const;
};

}  // namespace Vireon
