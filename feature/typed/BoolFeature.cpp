/*
 * Bool view of a named feature: every read and write goes through Resolve, and conversion to and
 * assignment from bool are Get and Set.
 */
#include "vireon/BoolFeature.h"

#include "vireon/Feature.h"

namespace Vireon {

BoolFeature::BoolFeature(CamBase* camera, const ZylString& name) : BaseFeature(camera, name) {}
BoolFeature::BoolFeature(const BoolFeature& other) = default;
BoolFeature::~BoolFeature() = default;

bool BoolFeature::Get() const { return Resolve().GetBool(); }

BoolFeature& BoolFeature::Set(bool value) {
    Resolve().SetBool(value);
    return *this;
}

ZylString BoolFeature::GetString() { return Resolve().GetString(); }

BoolFeature& BoolFeature::operator=(bool value) { return Set(value); }

// Copies the other feature's current value onto this feature; unlike BaseFeature's assignment,
// this handle keeps its own camera and name.
const BoolFeature& BoolFeature::operator=(const BoolFeature& other) {
    Set(other.Get());
    return *this;
}

BoolFeature::operator bool() const { return Get(); }

}  // namespace Vireon
