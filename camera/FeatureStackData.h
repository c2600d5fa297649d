#pragma once

// Private record of a FeatureStack: the writes in the order they were added.

#include <cstdint>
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
