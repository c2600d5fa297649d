#pragma once

#include <cstdint>

#include "vireon/BaseFeature.h"

namespace Vireon {

class VIREON_API DoubleFeature : public BaseFeature {
public:
    DoubleFeature(CamBase* camera, const ZylString& name);
    DoubleFeature(const DoubleFeature& other);
    ~DoubleFeature() override;

    virtual double Get() const;
    virtual DoubleFeature& Set(double value);
    virtual double GetMin() const;
    virtual double GetMax() const;
    virtual double GetInc() const;
    virtual std::uint64_t GetPrecision() const;
    virtual ZylString GetString();
    virtual ZylString GetUnit();
    virtual ZylString GetRepresentation();

    DoubleFeature& operator=(double value);
    // Copies the value: reads the other handle's feature, then writes this one's.
    const DoubleFeature& operator=(const DoubleFeature& other);
    operator double() const;
};

}  // namespace Vireon
