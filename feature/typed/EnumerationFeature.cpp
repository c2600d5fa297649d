/*
 * Enumeration view of a named feature: the value can be read and written either as an integer or
 * as an entry name. For a selector, the entry list and the list of selected features come back by
 * reference from the resolved feature.
 */
#include "vireon/EnumerationFeature.h"

#include "vireon/Feature.h"

namespace Vireon {

EnumerationFeature::EnumerationFeature(CamBase* camera, const ZylString& name) : BaseFeature(camera, name) {}
EnumerationFeature::EnumerationFeature(const EnumerationFeature& other) = default;
EnumerationFeature::~EnumerationFeature() = default;

const FeatureList& EnumerationFeature::GetEnumValueList() const { return Resolve().GetEnumValueList(); }
std::int64_t EnumerationFeature::GetInt() const { return Resolve().GetInt(); }

EnumerationFeature& EnumerationFeature::SetInt(std::int64_t value) {
    Resolve().SetInt(value);
    return *this;
}

ZylString EnumerationFeature::GetString() const { return Resolve().GetString(); }

EnumerationFeature& EnumerationFeature::SetString(const ZylString& entry) {
    Resolve().SetString(entry);
    return *this;
}

bool EnumerationFeature::IsSelector() const { return Resolve().IsSelector(); }
FeatureList& EnumerationFeature::GetSelectedFeatureList() const { return Resolve().GetSelectedFeatureList(); }

// Copies the other feature's current value as an integer onto this feature, not its camera or
// name; this handle stays bound to its own feature.
const EnumerationFeature& EnumerationFeature::operator=(const EnumerationFeature& other) {
    SetInt(other.GetInt());
    return *this;
}

}  // namespace Vireon
