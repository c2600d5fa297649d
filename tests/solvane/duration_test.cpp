/*
 * Checks how asDuration decodes a JSON value into nanoseconds. A number counts the given unit, a
 * string carries its own unit, and a value that overflows the nanosecond range or is not a
 * duration raises an Exception that holds the source name and line.
 */
#include <solvane/utils/json/Decoder.h>

#include <gtest/gtest.h>

namespace {

using namespace solvane::utils::json::decoder;
using namespace std::chrono_literals;

// One case: the JSON text, the unit a plain number counts, and the nanoseconds expected; for a
// string the unit plays no part, as "100ns" with 1s shows.
struct DurationCase {
    const char* json;
    std::chrono::nanoseconds unit;
    std::chrono::nanoseconds expected;
};

TEST(Duration, NumbersCountUnitsAndStringsCarryTheirOwn)
{
    // Fractions scale before rounding: "250.5" in microseconds is 250.5 × 1000 = 250500ns, and in
    // nanoseconds "1.4" rounds down to 1ns while "1.6" rounds up to 2ns.
    const DurationCase cases[] = {
        {"250500", 1ns, 250500ns},
        {"250.5", 1us, 250500ns},
        {"3", 1ms, 3ms},
        {"0", 1s, 0ns},
        {"-2", 1ms, -2ms},
        {"1.4", 1ns, 1ns}, // rounds to the nearest nanosecond
        {"1.6", 1ns, 2ns},
        {"\"250.5us\"", 1ns, 250500ns},
        {"\"250.5\xC2\xB5s\"", 1ns, 250500ns},
        {"\"1.5 ms\"", 1ns, 1500us},
        {"\"2s\"", 1ms, 2s},
        {"\"100ns\"", 1s, 100ns},
        {"\"1min\"", 1ns, 60s},
        {"\"1h\"", 1ns, 3600s},
        {"\"1e3ms\"", 1ns, 1s},
        {"\"+5s\"", 1ns, 5s},
        {"9223372036854775807", 1ns, std::chrono::nanoseconds::max()},
    };
    for (const DurationCase& c : cases) {
        const Document document = Document::parse(c.json);
        EXPECT_EQ(document.root().asDuration(c.unit), c.expected) << c.json;
    }
}

TEST(Duration, OverflowAndMalformedDurationsRaise)
{
    // 9223372037 seconds is 9223372037000000000ns, above the int64 maximum 9223372036854775807, so
    // it raises; "2562048h" is 9223372800s and raises too. A unit of 0ns or -1ns is refused
    // outright.
    const struct {
        const char* json;
        std::chrono::nanoseconds unit;
    } cases[] = {
        {"9223372036854775808", 1ns},      {"9223372037", 1s},      {"-9223372037", 1s},
        {"1e300", 1ns},                    {"\"2562048h\"", 1ns},   {"\"1e30s\"", 1ns},
        {"\"5 parsecs\"", 1ns},            {"\"s\"", 1ns},          {"\"\"", 1ns},
        {"\"nan s\"", 1ns},                {"\"inf s\"", 1ns},      {"true", 1ns},
        {"{}", 1ns},                       {"1", 0ns},              {"1", -1ns},
    };
    for (const auto& c : cases) {
        const Document document = Document::parse(c.json, "durations.json");
        try {
            document.root().asDuration(c.unit);
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const Exception& error) {
            // The name passed to parse comes back in the error's location, and each case is a
            // single line, so the line is always 1.
            EXPECT_EQ(error.location().source(), "durations.json") << c.json;
            EXPECT_EQ(error.location().line, 1u) << c.json;
        }
    }
}

TEST(Duration, LargestRepresentableDurationsAreAccepted)
{
    // 9223372036 seconds is 9223372036000000000ns, the largest whole second that still fits.
    EXPECT_EQ(Document::parse("9223372036").root().asDuration(1s), 9223372036s);
    EXPECT_EQ(Document::parse("\"-9223372036s\"").root().asDuration(1ns), -9223372036s);
}

} // namespace
