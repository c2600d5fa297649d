#pragma once

#include <chrono>
#include <thread>

#include "core/lifecycle/Waits.h"

// Waits until `thread` waits, through a chain of waits, for the calling thread: waiting for it
// closes a circle then. False if that did not happen within `limit`.
inline bool WaitsForMe(std::thread::id thread, std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (Waits::WouldCloseCircle(thread)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
