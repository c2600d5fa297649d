/*
 * Switches a stored selector in two phases. First it checks: it takes the first entry the
 * predicate accepts, in the entry list's iteration order, and collects the stored values of each
 * selected feature, raising std::runtime_error when no entry matches or a feature lacks stored
 * values. Only then does it write the entry's text, integer and double into the selector's own
 * stored value and give each selected feature the record kept under the entry's name and its own
 * name.
 */
#include "feature/StoredSelector.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "feature/ChunkData.h"
#include "feature/FeatureData.h"
#include "feature/FeatureInternal.h"
#include "feature/FeatureListInternal.h"

void StoredSelector::Switch(FeatureData& selector, const std::function<bool(const Vireon::Feature&)>& matches)
{
    const FeatureInternal* entry = nullptr;
    const std::shared_ptr<FeatureListInternal> entries = selector.Published(FeatureData::List::Entries);
    if (entries) {
        for (const auto& [key, candidate] : entries->Features()) {
            if (matches(candidate)) {
                entry = &candidate;
                break;
            }
        }
    }
    if (!entry) {
        throw std::runtime_error("no matching entry");
    }
    const std::string entryName = entry->GetName().c_str();
    const Vireon::ZylString text = entry->GetString();
    const int64_t intValue = entry->GetInt();
    const double doubleValue = entry->GetDouble();

    struct Target {
        ChunkData* stored;
        std::string name;
    };
    std::vector<Target> targets;
    const std::shared_ptr<FeatureListInternal> selection =
        selector.Published(FeatureData::List::SelectedFeatures);
    for (const auto& [key, selected] : selection->Features()) {
        ChunkData* stored = FeatureInternal::DataOf(selected).storedValues.get();
        if (!stored) {
            throw std::runtime_error("selected feature without stored values");
        }
        targets.push_back({stored, selected.GetName().c_str()});
    }

    ChunkData& own = *selector.storedValues;
    own.value.text = text;
    own.value.intValue = intValue;
    own.value.doubleValue = doubleValue;
    // operator[] creates an empty record set when the entry has none yet.
    std::map<std::string, ChunkValue>& records = own.entryValues[entryName];
    for (const Target& target : targets) {
        // an entry without a record gives the defaults, and records them
        target.stored->value = records[target.name];
    }
}
