/*
 * String view of a named feature: the text and its maximum length are read from the feature that
 * Resolve finds, and every assignment ends in SetString.
 */
#include "vireon/StringFeature.h"

#include "vireon/Feature.h"

namespace Vireon {

StringFeature::StringFeature(CamBase* camera, const ZylString& name) : BaseFeature(camera, name) {}
StringFeature::StringFeature(const StringFeature& other) = default;
StringFeature::~StringFeature() = default;

std::int64_t StringFeature::GetMaxStringLength() const { return Resolve().GetMaxStringLength(); }
ZylString StringFeature::GetString() { return Resolve().GetString(); }

StringFeature& StringFeature::SetString(const ZylString& text) {
    Resolve().SetString(text);
    return *this;
}

StringFeature& StringFeature::operator=(const ZylString& text) { return SetString(text); }
// The C string is wrapped in a ZylString first, so both assignment forms share SetString.
StringFeature& StringFeature::operator=(const char* text) { return SetString(ZylString(text)); }

// Copies the other feature's text onto this feature rather than rebinding the handle.
const StringFeature& StringFeature::operator=(const StringFeature& other) {
    // The source is read through a copy of its handle: its GetString is not const.
    StringFeature source(other);
    SetString(source.GetString());
    return *this;
}

// Each conversion reads the current text from the camera again.
StringFeature::operator ZylString() { return GetString(); }

}  // namespace Vireon
