#pragma once

#include <chrono>
#include <thread>

namespace discovery_test {

// Polls a condition until it holds or a generous deadline passes; returns the last outcome.
template <class Condition>
bool WaitFor(Condition&& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace discovery_test
