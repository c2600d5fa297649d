/*
 * Keeps alive everything one camera object handed out by reference, so each reference outlives the
 * connector's list replacements; every method works under mutex_. Features are copied once per
 * name for the current source list, and a different source retires the old copies instead of
 * destroying them. Feature lists are kept by pointer identity, name lists by identity or equal
 * contents.
 */
#include "camera/HandedOutLists.h"

#include <algorithm>

#include "feature/FeatureInternal.h"
#include "feature/FeatureListInternal.h"
#include "vireon/Feature.h"
#include "vireon/ZylStringList.h"
#include "vireon/ZylStringListIterator.h"

namespace {

// Compares in order: the same names in a different order count as different lists.
bool SameNames(const Vireon::ZylStringList& a, const Vireon::ZylStringList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
        if (*left != *right) {
            return false;
        }
    }
    return true;
}

// Linear search by pointer identity; the vector never shrinks, so a list kept here lives as long
// as this object.
template <class List>
List& KeepOnce(std::vector<std::shared_ptr<List>>& kept, const std::shared_ptr<List>& list) {
    if (std::find(kept.begin(), kept.end(), list) == kept.end()) {
        kept.push_back(list);
    }
    return *list;
}

}  // namespace

HandedOutLists::HandedOutLists() = default;

HandedOutLists::~HandedOutLists() = default;

Vireon::Feature& HandedOutLists::Feature(const std::shared_ptr<FeatureListInternal>& list, const std::string& name,
                                         const FeatureInternal& feature) {
    ScopedLock<Mutex> lock(mutex_);
    // A new source list: the old copies go to retiredFeatures_, not away, since references to them
    // may still be held.
    if (list != featureSource_) {
        for (auto& entry : features_) {
            retiredFeatures_.push_back(std::move(entry.second));
        }
        features_.clear();
        featureSource_ = list;
    }
    // operator[] makes an empty slot on first ask, and only an empty slot takes a copy, so a
    // repeated name returns the same object whatever `feature` is passed.
    std::unique_ptr<Vireon::Feature>& kept = features_[name];
    if (!kept) {
        kept = std::make_unique<FeatureInternal>(feature);
    }
    return *kept;
}

Vireon::FeatureList& HandedOutLists::FeatureList(const std::shared_ptr<FeatureListInternal>& list) {
    ScopedLock<Mutex> lock(mutex_);
    return KeepOnce(lists_, list);
}

Vireon::FeatureList& HandedOutLists::RuntimeInfo(const std::shared_ptr<FeatureListInternal>& list) {
    // Shares lists_ with FeatureList.
    return FeatureList(list);
}

const Vireon::ZylStringList& HandedOutLists::Names(const std::shared_ptr<Vireon::ZylStringList>& list) {
    ScopedLock<Mutex> lock(mutex_);
    for (const std::shared_ptr<Vireon::ZylStringList>& kept : names_) {
        // A fresh {"A","B"} equal to a kept list returns the kept one and is not stored.
        if (kept == list || SameNames(*kept, *list)) {
            return *kept;
        }
    }
    names_.push_back(list);
    return *list;
}
