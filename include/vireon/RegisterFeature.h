#pragma once

#include <cstdint>

#include "vireon/BaseFeature.h"

namespace Vireon {

/// Typed handle of a register feature ("IRegister"): a block of bytes in the camera's memory.
/// Failures and threads as BaseFeature.
class VIREON_API RegisterFeature : public BaseFeature {
public:
    /// A handle for the camera's feature of this name; see BaseFeature.
    RegisterFeature(CamBase* camera, const ZylString& name);
    RegisterFeature(const RegisterFeature& other);
    ~RegisterFeature() override;

    /// Rebinds camera and name, as BaseFeature's assignment does; register contents are not copied.
    const RegisterFeature& operator=(const RegisterFeature& other);

    /// The register's length in bytes.
    virtual std::uint64_t GetRegisterLength() const;
    /// The register's address in the camera's memory.
    virtual std::uint64_t GetRegisterAddress() const;
    /// Reads length bytes of the register into buffer, which must hold them.
    virtual RegisterFeature& GetRegister(void* buffer, std::uint64_t length);
    /// Writes length bytes from buffer into the register.
    virtual RegisterFeature& SetRegister(void* buffer, std::uint64_t length);
};

}  // namespace Vireon
