#pragma once

#include <chrono>

namespace solvane::data {

// Every published state and every event carries a time of the system clock.
using TimeStamp = std::chrono::system_clock::time_point;

} // namespace solvane::data
