/*
 * Integer view of a named feature: the value, minimum, maximum, increment, unit, representation
 * and selector queries go to the feature that Resolve finds by name on each call. Writes,
 * including assignment from int and int64_t, all go through Set.
 */
#include "vireon/IntegerFeature.h"

#include "vireon/Feature.h"

namespace Vireon {

IntegerFeature::IntegerFeature(CamBase* camera, const ZylString& name) : BaseFeature(camera, name) {}
IntegerFeature::IntegerFeature(const IntegerFeature& other) = default;
IntegerFeature::~IntegerFeature() = default;

std::int64_t IntegerFeature::Get() const { return Resolve().GetInt(); }

IntegerFeature& IntegerFeature::Set(std::int64_t value) {
    Resolve().SetInt(value);
    return *this;
}

std::int64_t IntegerFeature::GetMin() const { return Resolve().GetIntMin(); }
std::int64_t IntegerFeature::GetMax() const { return Resolve().GetIntMax(); }
std::int64_t IntegerFeature::GetInc() const { return Resolve().GetIntInc(); }
ZylString IntegerFeature::GetString() { return Resolve().GetString(); }
ZylString IntegerFeature::GetUnit() { return Resolve().GetUnit(); }
ZylString IntegerFeature::GetRepresentation() { return Resolve().GetRepresentation(); }
bool IntegerFeature::IsSelector() const { return Resolve().IsSelector(); }
FeatureList& IntegerFeature::GetSelectedFeatureList() const { return Resolve().GetSelectedFeatureList(); }

IntegerFeature& IntegerFeature::operator=(std::int64_t value) { return Set(value); }
// An int is widened to int64_t first, so both assignment forms end in the same Set call.
IntegerFeature& IntegerFeature::operator=(int value) { return Set(static_cast<std::int64_t>(value)); }

// Copies the other feature's current value onto this one; this handle's camera and name do not
// change.
const IntegerFeature& IntegerFeature::operator=(const IntegerFeature& other) {
    Set(other.Get());
    return *this;
}

// Each conversion reads the camera's current value again; nothing is cached.
IntegerFeature::operator std::int64_t() const { return Get(); }

}  // namespace Vireon
