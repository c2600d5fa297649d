/*
 * Maps configuration names to trigger selector and source enumerators and back. Name lookups are
 * exact and case-sensitive, and a miss gives none. They go through one helper over two static hash
 * maps. Turning a selector back into its name scans the selector map. The "SoftwareSignalSelector"
 * entry of a source comes from a separate switch.
 */
#include "plugin/TriggerTables.h"

#include <string_view>
#include <unordered_map>

namespace solvane::plugins::kestrovan {
namespace {

using Vireon::TriggerSelector;
using Vireon::TriggerSource;

// The keys view string literals, so a name returned by triggerSelectorName stays valid for the
// whole program. Each enumerator appears once, so the reverse lookup has a single answer.
const std::unordered_map<std::string_view, TriggerSelector> kTriggerSelectors{
    {"AcquisitionActive", TriggerSelector::AcquisitionActive},
    {"AcquisitionEnd", TriggerSelector::AcquisitionEnd},
    {"AcquisitionStart", TriggerSelector::AcquisitionStart},
    {"ExposureActive", TriggerSelector::ExposureActive},
    {"ExposureEnd", TriggerSelector::ExposureEnd},
    {"ExposureStart", TriggerSelector::ExposureStart},
    {"FrameActive", TriggerSelector::FrameActive},
    {"FrameBurstActive", TriggerSelector::FrameBurstActive},
    {"FrameBurstEnd", TriggerSelector::FrameBurstEnd},
    {"FrameBurstStart", TriggerSelector::FrameBurstStart},
    {"FrameEnd", TriggerSelector::FrameEnd},
    {"FrameStart", TriggerSelector::FrameStart},
    {"LineStart", TriggerSelector::LineStart},
    {"MultiSlopeExposureLimit1", TriggerSelector::MultiSlopeExposureLimit1},
};

// "Software" is accepted as a source here, although softwareSignalOf gives none for it, because it
// fires without a signal entry.
const std::unordered_map<std::string_view, TriggerSource> kTriggerSources{
    {"Software", TriggerSource::Software},
    {"SoftwareSignal0", TriggerSource::SoftwareSignal0},
    {"SoftwareSignal1", TriggerSource::SoftwareSignal1},
    {"SoftwareSignal2", TriggerSource::SoftwareSignal2},
};

// Gives a copy of the mapped enumerator, or none on a miss. For example, "frameStart" misses
// because the key is "FrameStart".
template <class Map>
std::optional<typename Map::mapped_type> find(const Map& map, std::string_view name) {
    const auto found = map.find(name);
    if (found == map.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace

std::optional<TriggerSelector> triggerSelectorNamed(std::string_view name) { return find(kTriggerSelectors, name); }

std::optional<TriggerSource> triggerSourceNamed(std::string_view name) { return find(kTriggerSources, name); }

// A linear scan of the 14 entries. The map's unordered iteration does not matter, since each value
// has only one key.
std::string_view triggerSelectorName(TriggerSelector selector) {
    for (const auto& [name, value] : kTriggerSelectors) {
        if (value == selector) {
            return name;
        }
    }
    return {};
}

// For the three signal sources this returns the same text as their source names. The default
// branch covers "Software" and any value outside the table.
std::optional<std::string_view> softwareSignalOf(TriggerSource source) {
    switch (source) {
    case TriggerSource::SoftwareSignal0: return "SoftwareSignal0";
    case TriggerSource::SoftwareSignal1: return "SoftwareSignal1";
    case TriggerSource::SoftwareSignal2: return "SoftwareSignal2";
    default: return std::nullopt;
    }
}

}  // namespace solvane::plugins::kestrovan
