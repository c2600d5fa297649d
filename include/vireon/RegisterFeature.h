#pragma once

#include <cstdint>

#include "vireon/BaseFeature.h"

namespace Vireon {

class VIREON_API RegisterFeature : public BaseFeature {
public:
    RegisterFeature(CamBase* camera, const ZylString& name);
    RegisterFeature(const RegisterFeature& other);
    ~RegisterFeature() override;

    // Register contents are not copied by assignment: it rebinds camera and name, as BaseFeature's does.
    const RegisterFeature& operator=(const RegisterFeature& other);

    virtual std::uint64_t GetRegisterLength() const;
    virtual std::uint64_t GetRegisterAddress() const;
    virtual RegisterFeature& GetRegister(void* buffer, std::uint64_t length);
    virtual RegisterFeature& SetRegister(void* buffer, std::uint64_t length);
};

}  // namespace Vireon
