/*
 * Register view of a named feature: the length and address queries, and raw reads into or writes
 * from a caller's buffer, each go to the feature that Resolve finds by name.
 */
#include "vireon/RegisterFeature.h"

#include "vireon/Feature.h"

namespace Vireon {

RegisterFeature::RegisterFeature(CamBase* camera, const ZylString& name) : BaseFeature(camera, name) {}
RegisterFeature::RegisterFeature(const RegisterFeature& other) = default;
RegisterFeature::~RegisterFeature() = default;

// Rebinds to the other handle's camera and name; the register contents are not copied.
const RegisterFeature& RegisterFeature::operator=(const RegisterFeature& other) {
    BaseFeature::operator=(other);
    return *this;
}

std::uint64_t RegisterFeature::GetRegisterLength() const { return Resolve().GetRegisterLength(); }
std::uint64_t RegisterFeature::GetRegisterAddress() const { return Resolve().GetRegisterAddress(); }

// The caller owns the buffer and states its length; both are passed on unchanged to the feature.
RegisterFeature& RegisterFeature::GetRegister(void* buffer, std::uint64_t length) {
    Resolve().GetRegister(buffer, length);
    return *this;
}

RegisterFeature& RegisterFeature::SetRegister(void* buffer, std::uint64_t length) {
    Resolve().SetRegister(buffer, length);
    return *this;
}

}  // namespace Vireon
