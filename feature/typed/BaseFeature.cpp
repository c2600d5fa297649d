/*
 * Holds a camera pointer and a feature name and reaches the feature only through Resolve, which
 * asks the camera for it by name on every call; the typed wrappers route their reads and writes
 * through it. No feature reference is kept, so a copy of a handle shares only the camera pointer
 * and the name.
 */
#include "vireon/BaseFeature.h"

#include "core/BestEffort.h"
#include "vireon/CamBase.h"
#include "vireon/Feature.h"
#include "vireon/ZylException.h"

namespace Vireon {

BaseFeature::BaseFeature(CamBase* cam, const ZylString& featureName) : camera(cam), name(featureName) {
    // A null camera is refused here, so Resolve and Query can dereference the pointer without
    // checking it.
    if (cam == nullptr) throw NoAccessException("Invalid camera pointer!");
}

BaseFeature::BaseFeature(const BaseFeature& other) = default;

BaseFeature::~BaseFeature() = default;

// Rebinding only changes which feature this handle names; nothing is written to the camera.
const BaseFeature& BaseFeature::operator=(const BaseFeature& other) {
    if (this != &other) {
        camera = other.camera;
        name = other.name;
    }
    return *this;
}

Feature& BaseFeature::Resolve() const {
    return camera->GetFeature(name);
}

ZylString BaseFeature::GetInterface() { return Resolve().GetInterface(); }
ZylString BaseFeature::GetToolTip() { return Resolve().GetToolTip(); }
ZylString BaseFeature::GetDescription() { return Resolve().GetDescription(); }
ZylString BaseFeature::GetName() { return Resolve().GetName(); }
ZylString BaseFeature::GetDisplayName() { return Resolve().GetDisplayName(); }
ZylString BaseFeature::GetVisibility() { return Resolve().GetVisibility(); }

bool BaseFeature::IsReadable() const { return Query(&Feature::IsReadable); }
bool BaseFeature::IsWritable() const { return Query(&Feature::IsWritable); }
bool BaseFeature::IsAvailable() const { return Query(&Feature::IsAvailable); }

bool BaseFeature::Query(bool (Feature::*query)() const) const {
    // Never raises: a feature that cannot be asked (unknown, offline, gone) answers false. Library
    // failures derive from no standard class, so only a catch-all swallows them all.
    return BestEffortOr(false, [&]() -> bool {
        // HasFeature is asked first, so an unknown name gives false before Resolve is reached.
        if (!camera->HasFeature(name)) return false;
        return (Resolve().*query)();
    });
}

}  // namespace Vireon
