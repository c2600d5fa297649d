#pragma once

#include <solvane/Export.h>

#include <chrono>
#include <string>

namespace solvane::utils::text {

// Shortest text that reads back as the same double ("nan", "inf", "-inf" for the special values).
SOLVANE_UTILS_API std::string formatNumber(double value);
// ISO 8601 in UTC with nanoseconds: "2026-12-14T21:30:00.123456789Z"; the smallest time point
// (never set) reads "never".
SOLVANE_UTILS_API std::string formatTime(std::chrono::system_clock::time_point time);
// "1.5ms", "250.5us", "2s": the largest unit that keeps the value readable.
SOLVANE_UTILS_API std::string formatDuration(std::chrono::nanoseconds duration);

} // namespace solvane::utils::text
