#pragma once

#include <cstdint>

#include "vireon/ZylString.h"

// One value set of a stored feature: its value in every form and its limits.
class ChunkValue {
public:
    ChunkValue() = default;
    ChunkValue(const ChunkValue&) = default;
    ChunkValue& operator=(const ChunkValue&) = default;
    virtual ~ChunkValue() = default;

    int64_t intValue = 0;
    int64_t intMin = 0;
    int64_t intMax = 1;
    int64_t intInc = 1;
    double doubleValue = 0.0;
    double doubleMin = 0.0;
    double doubleMax = 1.0;
    double doubleInc = 1.0;
    uint64_t precision = 0;
    int64_t maxStringLength = 0;
    Vireon::ZylString text;
    bool boolValue = false;
};
