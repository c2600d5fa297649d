#include "feature/DisplayNameIndex.h"

namespace {

// The first feature in iteration order whose display name is the text; empty when none.
std::string Walk(const FeatureMap& features, const std::string& displayName)
{
    for (const auto& [name, feature] : features) {
        if (displayName == feature.GetDisplayName().c_str()) {
            return name;
        }
    }
    return std::string();
}

} // namespace

std::string DisplayNameIndex::Resolve(const FeatureMap& features, const std::string& displayName)
{
    if (features.empty()) {
        return std::string();
    }
    UniqueLock<Mutex> lock(mutex_);
    if (!built_) {
        keys_.clear();
        partial_ = false;
        try {
            for (const auto& [name, feature] : features) {
                keys_.emplace(feature.GetDisplayName().c_str(), name); // the first one stays
            }
        } catch (...) {
            // A display name that cannot be read (the camera went away) leaves the index partial:
            // a lookup it cannot answer walks the list.
            partial_ = true;
        }
        built_ = true;
    } else {
        lock.unlock();
        // A walk starts with the first feature's display name; a binding that is gone since the
        // index was built (camera offline, disconnected) fails there, as the walk would.
        (void)features.begin()->second.GetDisplayName();
        lock.lock();
    }
    const auto found = keys_.find(displayName);
    if (found != keys_.end()) {
        return found->second;
    }
    if (!partial_) {
        return std::string();
    }
    // Beyond the feature that failed nothing is known: walk as before, and try building again
    // next time (the failure may have passed).
    built_ = false;
    lock.unlock();
    return Walk(features, displayName);
}

void DisplayNameIndex::Invalidate()
{
    ScopedLock<Mutex> lock(mutex_);
    built_ = false;
    keys_.clear();
}
