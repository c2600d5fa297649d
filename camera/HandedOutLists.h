#pragma once

// What one camera object handed out by reference, kept alive for as long as the object lives.
// The connector replaces its lists whenever the device goes and comes back, but a reference
// that an application holds must not dangle, and several threads may ask at once.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Locks.h"

namespace Vireon {
class Feature;
class FeatureList;
class ZylStringList;
}  // namespace Vireon

class FeatureInternal;
class FeatureListInternal;

class HandedOutLists {
public:
    HandedOutLists();
    ~HandedOutLists();
    HandedOutLists(const HandedOutLists&) = delete;
    HandedOutLists& operator=(const HandedOutLists&) = delete;

    // A feature of `list` under its exact name (`feature` is that list's own entry). The object
    // returned is a copy kept per name for the current list; copies share node and values, so it
    // behaves as the entry does. Only the features asked for are kept across re-initialisations,
    // not whole lists.
    Vireon::Feature& Feature(const std::shared_ptr<FeatureListInternal>& list, const std::string& name,
                             const FeatureInternal& feature);
    Vireon::FeatureList& FeatureList(const std::shared_ptr<FeatureListInternal>& list);
    Vireon::FeatureList& RuntimeInfo(const std::shared_ptr<FeatureListInternal>& list);
    // Name lists; a list equal to one kept already is answered by that one.
    const Vireon::ZylStringList& Names(const std::shared_ptr<Vireon::ZylStringList>& list);

private:
    mutable Mutex mutex_;
    std::shared_ptr<FeatureListInternal> featureSource_ VIREON_GUARDED_BY(mutex_);
    std::unordered_map<std::string, std::unique_ptr<Vireon::Feature>> features_ VIREON_GUARDED_BY(mutex_);
    std::vector<std::unique_ptr<Vireon::Feature>> retiredFeatures_ VIREON_GUARDED_BY(mutex_);
    std::vector<std::shared_ptr<FeatureListInternal>> lists_ VIREON_GUARDED_BY(mutex_);
    std::vector<std::shared_ptr<Vireon::ZylStringList>> names_ VIREON_GUARDED_BY(mutex_);
};
