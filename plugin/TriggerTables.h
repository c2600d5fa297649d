#pragma once

#include <optional>
#include <string_view>

#include "vireon/enums/Enumerations.h"

namespace solvane::plugins::kestrovan {

// The trigger selectors a Trigger may name, and the software sources it may fire from.
// Exact, case-sensitive names; no match gives none.
std::optional<Vireon::TriggerSelector> triggerSelectorNamed(std::string_view name);
std::optional<Vireon::TriggerSource> triggerSourceNamed(std::string_view name);

}  // namespace solvane::plugins::kestrovan
