/*
 * Double view of a named feature: the value, range, increment, precision, unit and representation
 * are read from the feature that Resolve finds by name on each call, and writes go through Set.
 */
#include "vireon/DoubleFeature.h"

#include "vireon/Feature.h"

namespace Vireon {

DoubleFeature::DoubleFeature(CamBase* camera, const ZylString& name) : BaseFeature(camera, name) {}
DoubleFeature::DoubleFeature(const DoubleFeature& other) = default;
DoubleFeature::~DoubleFeature() = default;

double DoubleFeature::Get() const { return Resolve().GetDouble(); }

// The value is passed to the feature as given, with no range check in this method; the handle is
// returned so that writes can chain.
DoubleFeature& DoubleFeature::Set(double value) {
    Resolve().SetDouble(value);
    return *this;
}

double DoubleFeature::GetMin() const { return Resolve().GetDoubleMin(); }
double DoubleFeature::GetMax() const { return Resolve().GetDoubleMax(); }
double DoubleFeature::GetInc() const { return Resolve().GetDoubleInc(); }
std::uint64_t DoubleFeature::GetPrecision() const { return Resolve().GetDoublePrecision(); }
ZylString DoubleFeature::GetString() { return Resolve().GetString(); }
ZylString DoubleFeature::GetUnit() { return Resolve().GetUnit(); }
ZylString DoubleFeature::GetRepresentation() { return Resolve().GetRepresentation(); }

DoubleFeature& DoubleFeature::operator=(double value) { return Set(value); }

// Copies the other feature's current value onto this one; this handle stays bound to its own
// camera and name.
const DoubleFeature& DoubleFeature::operator=(const DoubleFeature& other) {
    Set(other.Get());
    return *this;
}

DoubleFeature::operator double() const { return Get(); }

}  // namespace Vireon
