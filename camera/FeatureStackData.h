#pragma once

// Private record of a FeatureStack: the writes in the order they were added.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vireon {
class FeatureStack;
}

struct FeatureStackEntry {
    std::string name;
    std::string interfaceType;  // "IInteger", "IFloat", "IBoolean", "IString" or "ICommand"
    bool boolValue = false;
    std::int64_t intValue = 0;
    double doubleValue = 0.0;
    std::string stringValue;
    // An "IInteger" value above INT64_MAX, kept so that the write refuses it naming it.
    std::optional<std::uint64_t> aboveInt64;
};

class FeatureStackData {
public:
    std::vector<FeatureStackEntry> entries;
    bool replaceMode = false;
};

// Lets the camera read a stack's record.
class FeatureStackAccess {
public:
    static const FeatureStackData& Of(const Vireon::FeatureStack& stack);
};
