#pragma once

#include <cstdint>

#include "vireon/BaseFeature.h"

namespace Vireon {

class FeatureList;

class VIREON_API IntegerFeature : public BaseFeature {
public:
    IntegerFeature(CamBase* camera, const ZylString& name);
    IntegerFeature(const IntegerFeature& other);
    ~IntegerFeature() override;

    virtual std::int64_t Get() const;
    virtual IntegerFeature& Set(std::int64_t value);
    virtual std::int64_t GetMin() const;
    virtual std::int64_t GetMax() const;
    virtual std::int64_t GetInc() const;
    virtual ZylString GetString();
    virtual ZylString GetUnit();
    virtual ZylString GetRepresentation();
    virtual bool IsSelector() const;
    virtual FeatureList& GetSelectedFeatureList() const;

    IntegerFeature& operator=(std::int64_t value);
    IntegerFeature& operator=(int value);
    // Copies the value: reads the other handle's feature, then writes this one's.
    const IntegerFeature& operator=(const IntegerFeature& other);
    operator std::int64_t() const;
};

}  // namespace Vireon
