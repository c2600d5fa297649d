/*
 * Command view of a named feature: Execute starts the command through Resolve, and IsDone asks the
 * resolved feature whether it has finished.
 */
#include "vireon/CommandFeature.h"

#include "vireon/Feature.h"

namespace Vireon {

CommandFeature::CommandFeature(CamBase* camera, const ZylString& name) : BaseFeature(camera, name) {}
CommandFeature::CommandFeature(const CommandFeature& other) = default;
CommandFeature::~CommandFeature() = default;

// Rebinds this handle to the other's camera and name; a command has no value to copy.
const CommandFeature& CommandFeature::operator=(const CommandFeature& other) {
    BaseFeature::operator=(other);
    return *this;
}

CommandFeature& CommandFeature::Execute() {
    Resolve().Execute();
    return *this;
}

bool CommandFeature::IsDone() const { return Resolve().IsDone(); }
ZylString CommandFeature::GetString() { return Resolve().GetString(); }

}  // namespace Vireon
