#pragma once

#include <optional>
#include <string_view>

#include "vireon/enums/Enumerations.h"

namespace solvane::plugins::kestrovan {

// The trigger selectors a Trigger may name, and the software sources it may fire from.
// Exact, case-sensitive names; no match gives none.
std::optional<Vireon::TriggerSelector> triggerSelectorNamed(std::string_view name);
std::optional<Vireon::TriggerSource> triggerSourceNamed(std::string_view name);
// The name that gives this selector; empty for a value outside the enumeration.
std::string_view triggerSelectorName(Vireon::TriggerSelector selector);
// The entry of "SoftwareSignalSelector" that a software-signal source listens to; none for
// "Software".
std::optional<std::string_view> softwareSignalOf(Vireon::TriggerSource source);

}  // namespace solvane::plugins::kestrovan
