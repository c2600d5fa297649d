#pragma once

// The process's end: it begins once, when the library's statics go (or earlier, from the thread
// that exits), and has one deadline for all of its waits, whatever the number of cameras. Every
// wait and lock of the end takes that deadline; what it does not get by then stays in place.

#include <chrono>

#include "core/Waits.h"

class ProcessEnd {
public:
    static constexpr std::chrono::seconds kLimit{5};

    // Sets the deadline; false when the end had begun already.
    static bool Begin();
    static bool Begun();
    // Waits::kForever before the end begins.
    static Waits::Clock::time_point Deadline();
};
