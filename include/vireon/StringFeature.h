#pragma once

#include <cstdint>

#include "vireon/BaseFeature.h"

namespace Vireon {

class VIREON_API StringFeature : public BaseFeature {
public:
    StringFeature(CamBase* camera, const ZylString& name);
    StringFeature(const StringFeature& other);
    ~StringFeature() override;

    virtual std::int64_t GetMaxStringLength() const;
    virtual ZylString GetString();
    virtual StringFeature& SetString(const ZylString& text);

    StringFeature& operator=(const ZylString& text);
    StringFeature& operator=(const char* text);
    // Copies the value: reads the other handle's feature, then writes this one's.
    const StringFeature& operator=(const StringFeature& other);
    operator ZylString();
};

}  // namespace Vireon
