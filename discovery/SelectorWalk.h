#pragma once

#include <cstdint>

// Steps a selector value from minimum to maximum by its increment and calls visit(value) at each
// step until visit returns true. Returns whether a visit returned true. An increment below 1 would
// never reach the maximum, so such a walk visits the minimum only; steps never overflow.
template <class Visit>
bool WalkSelector(std::int64_t minimum, std::int64_t maximum, std::int64_t increment, Visit&& visit) {
    if (minimum > maximum) {
        return false;
    }
    std::int64_t value = minimum;
    while (true) {
        if (visit(value)) {
            return true;
        }
        // The distance is exact in unsigned arithmetic because value never exceeds maximum.
        const auto distance = static_cast<std::uint64_t>(maximum) - static_cast<std::uint64_t>(value);
        if (increment < 1 || distance < static_cast<std::uint64_t>(increment)) {
            return false;
        }
        value += increment;
    }
}
