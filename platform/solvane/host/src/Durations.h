#pragma once

#include <solvane/utils/json/Decoder.h>

#include <chrono>
#include <string_view>

namespace solvane::host {

// The longest period or run time the host takes: a deadline that far ahead still fits the
// steady clock, whose nanoseconds reach about 292 years past its start.
inline constexpr std::chrono::hours kLongestDuration{24 * 365 * 100};

// The value as a duration (a number counts units); raises utils::json::decoder::Exception at
// the value's location when it is not positive or longer than kLongestDuration. `name` starts
// the message.
std::chrono::nanoseconds hostDuration(const utils::json::decoder::Value& value, std::chrono::nanoseconds unit,
                                      std::string_view name);

// now + duration, or the clock's last time point when the sum does not fit; now for a duration
// that is not positive.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::steady_clock::time_point now,
                                                    std::chrono::nanoseconds duration);

} // namespace solvane::host
