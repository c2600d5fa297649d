#pragma once

#include <functional>

class FeatureData;
namespace Vireon { class Feature; }

// Switches a stored selector to the first of its entries that matches the
// written value, and gives every selected feature the value set recorded for
// that entry. All or nothing: when an entry or a selected feature cannot take
// part, it raises before anything is changed.
class StoredSelector {
public:
    static void Switch(FeatureData& selector, const std::function<bool(const Vireon::Feature& entry)>& matches);
};
