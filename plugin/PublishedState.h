#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <solvane/memory/WriteSentinel.h>
#include <solvane/process/Event.h>

namespace solvane::plugins::kestrovan {

// Every published state carries a time of the system clock.
using TimePoint = std::chrono::system_clock::time_point;

// The error outcome of an update, kept apart from a text value.
struct ErrorText {
    std::string_view text;
};

using ExtraEvents = std::span<solvane::process::Event* const>;

// Commits a sentinel with the extra events in their order, then the optional last one; the
// usual handful needs no allocation.
inline void commitWithEvents(solvane::memory::WriteSentinel& sentinel, TimePoint time, ExtraEvents extra,
                             solvane::process::Event* last) {
    constexpr std::size_t kInline = 4;
    if (extra.size() < kInline) {
        std::array<solvane::process::Event*, kInline> events{};
        std::size_t count = 0;
        for (solvane::process::Event* event : extra) events[count++] = event;
        if (last != nullptr) events[count++] = last;
        sentinel.commit(time, std::span<solvane::process::Event* const>(events.data(), count));
        return;
    }
    std::vector<solvane::process::Event*> events(extra.begin(), extra.end());
    if (last != nullptr) events.push_back(last);
    sentinel.commit(time, events);
}

}  // namespace solvane::plugins::kestrovan
