#pragma once

#include <cstdint>

namespace solvane::data {

// Quality of a published value, one byte.
enum class Quality : std::uint8_t {
    kGood = 0,
    kUncertain = 1,
    kSubstituted = 2,
    kBad = 3,
};

} // namespace solvane::data
