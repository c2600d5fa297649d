#pragma once

#include <string>
#include <unordered_map>

#include "core/Locks.h"
#include "feature/FeatureMap.h"

// Display names of a list's features, each mapped to the first feature in iteration order that
// carries it. Asking every feature for its display name costs a consumer-library call each, so
// the index is built on the first lookup by display name and dropped whenever the list changes.
// Lookups from several threads are safe; changing the list while others read it is not.
class DisplayNameIndex {
public:
    DisplayNameIndex() = default;
    DisplayNameIndex(const DisplayNameIndex&) = delete;
    DisplayNameIndex& operator=(const DisplayNameIndex&) = delete;

    // The list key of the first feature whose display name is `displayName`; empty when none.
    // Failures of the features' own GetDisplayName pass to the caller as a full walk would raise
    // them: where the walk would have failed before reaching a match, so does this.
    std::string Resolve(const FeatureMap& features, const std::string& displayName);
    // The list changed: the next lookup builds anew.
    void Invalidate();

private:
    Mutex mutex_;
    bool built_ VIREON_GUARDED_BY(mutex_) = false;
    // A display name could not be read while building: names after that feature are unknown.
    bool partial_ VIREON_GUARDED_BY(mutex_) = false;
    std::unordered_map<std::string, std::string> keys_ VIREON_GUARDED_BY(mutex_);
};
