/*
 * Turns numbers, wall-clock times and durations into text for messages. formatNumber writes the
 * shortest text that reads back as the same double, and names NaN and the infinities. formatTime
 * writes UTC ISO 8601 with nine fraction digits, and "never" for the minimum time point.
 * formatDuration picks the largest unit the magnitude reaches and formats the scaled value through
 * formatNumber.
 */
#include <solvane/utils/text/Format.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace solvane::utils::text {

std::string formatNumber(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string formatTime(std::chrono::system_clock::time_point time)
{
    if (time == std::chrono::system_clock::time_point::min()) {
        return "never";
    }
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
    auto nanos = duration_cast<nanoseconds>(sinceEpoch - seconds);
    // duration_cast truncates toward zero, so -1.5 s splits into -1 s and -500000000 ns; borrowing
    // one second gives -2 s and 500000000 ns, which the format needs.
    if (nanos.count() < 0) {
        seconds -= std::chrono::seconds(1);
        nanos += std::chrono::seconds(1);
    }
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm parts{};
    if (gmtime_r(&whole, &parts) == nullptr) {
        return "invalid time";
    }
    char buffer[80];
    std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%09lldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<long long>(nanos.count()));
    return buffer;
}

std::string formatDuration(std::chrono::nanoseconds duration)
{
    const long long ns = duration.count();
    // Negating in unsigned arithmetic keeps the smallest long long from overflowing.
    const unsigned long long magnitude =
        ns < 0 ? 0ULL - static_cast<unsigned long long>(ns) : static_cast<unsigned long long>(ns);
    struct Unit {
        long long size;
        const char* suffix;
    };
    static constexpr Unit kUnits[] = {{3'600'000'000'000LL, "h"}, {60'000'000'000LL, "min"}, {1'000'000'000LL, "s"},
                                      {1'000'000LL, "ms"},        {1'000LL, "us"}};
    // Largest unit first: 90 s is below an hour but reaches a minute, giving 1.5min; anything
    // under 1 us falls through to whole nanoseconds.
    for (const Unit& unit : kUnits) {
        if (magnitude >= static_cast<unsigned long long>(unit.size)) {
            return formatNumber(static_cast<double>(ns) / static_cast<double>(unit.size)) + unit.suffix;
        }
    }
    return std::to_string(ns) + "ns";
}

} // namespace solvane::utils::text
