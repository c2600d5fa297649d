/*
 * Checks durations read from the model and turns durations into steady-clock deadlines that cannot
 * overflow. hostDuration converts a JSON value and raises at the value's location when it is not
 * positive or too long. deadlineAfter caps the sum at the clock's last time point; the host's
 * timer and task schedule use it.
 */
#include "Durations.h"

#include <string>

namespace solvane::host {

std::chrono::nanoseconds hostDuration(const utils::json::decoder::Value& value, std::chrono::nanoseconds unit,
                                      std::string_view name)
{
    const std::chrono::nanoseconds duration = value.asDuration(unit);
    if (duration.count() <= 0) {
        throw utils::json::decoder::Exception(std::string(name) + " must be positive", value.location());
    }
    if (duration > kLongestDuration) {
        throw utils::json::decoder::Exception(std::string(name) + " must not be longer than " +
                                                  std::to_string(kLongestDuration.count()) + "h",
                                              value.location());
    }
    return duration;
}

std::chrono::steady_clock::time_point deadlineAfter(std::chrono::steady_clock::time_point now,
                                                    std::chrono::nanoseconds duration)
{
    using Clock = std::chrono::steady_clock;
    if (duration <= Clock::duration::zero()) {
        return now;
    }
    // The room left before the clock's end is compared first, instead of adding first, so an
    // over-long duration gives max() rather than a sum that overflows.
    const Clock::duration left = Clock::time_point::max() - now;
    if (duration >= left) {
        return Clock::time_point::max();
    }
    return now + std::chrono::duration_cast<Clock::duration>(duration);
}

} // namespace solvane::host
