/*
 * Table-driven checks of the text rules that discovery relies on: case folding, address
 * classification and packing, and the selector walk. Each row streams its input into the failure
 * message, so a failing row names itself. The cases pin down the edges: only ASCII letters fold,
 * and only a whole, well-formed identifier classifies. Packing skips text after a piece's digits
 * but rejects pieces above 255. The walk never repeats a value and never overflows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "discovery/AddressText.h"
#include "discovery/EqualsIgnoreCase.h"
#include "discovery/SelectorWalk.h"

namespace {

// Only ASCII letters fold: hyphen and underscore stay distinct, and the two high bytes compare
// unequal.
TEST(EqualsIgnoreCase, FoldsAsciiLettersOnly) {
    struct Case {
        std::string left, right;
        bool equal;
    };
    // A trailing space makes the lengths differ, so "GEV " does not match "GEV".
    const std::vector<Case> cases = {
        {"U3V", "u3v", true},         {"", "", true},           {"GEV", "GEV ", false},
        {"Mono8", "MONO8", true},     {"a-b", "A_B", false},    {"\xC4", "\xE4", false},
        {"Harlok", "HARLOK", true},   {"abc", "abd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsIgnoreCase(c.left, c.right), c.equal) << c.left << " vs " << c.right;
    }
}

// A leading space, a fifth piece, a four-digit piece, a mixed separator or a non-hex digit each
// reject the whole text, while leading zeros still count as IPv4.
TEST(AddressText, ClassifiesTheWholeIdentifier) {
    struct Case {
        std::string identifier;
        AddressForm form;
    };
    const std::vector<Case> cases = {
        {"192.168.1.20", AddressForm::IPv4},
        {"192.168.001.020", AddressForm::IPv4},
        {"1.2.3", AddressForm::None},
        {"1234.1.1.1", AddressForm::None},
        {" 1.2.3.4", AddressForm::None},
        {"1.2.3.4.5", AddressForm::None},
        {"00:30:53:0A:0B:0C", AddressForm::MacColon},
        {"00-30-53-0a-0b-0c", AddressForm::MacHyphen},
        {"00_30_53_0a_0b_0c", AddressForm::MacUnderscore},
        {"00:30-53:0a:0b:0c", AddressForm::None},
        {"0g:30:53:0a:0b:0c", AddressForm::None},
        {"", AddressForm::None},
        {"U3V", AddressForm::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyAddress(c.identifier), c.form) << c.identifier;
    }
}

TEST(AddressText, PacksPiecesOfOneByteEach) {
    struct Case {
        std::string text;
        char separator;
        int base;
        std::optional<std::uint64_t> packed;
    };
    const std::vector<Case> cases = {
        {"192.168.1.20", '.', 10, 0xC0A80114u},
        {"192.168.001.020", '.', 10, 0xC0A80114u},
        {"00-30-53-0a-0b-0c", '-', 16, 0x0030530A0B0Cu},
        {"00:30:53:0A:0B:0C", ':', 16, 0x0030530A0B0Cu},
        {"1.2.3", '.', 10, 0x010203u},
        {"12abc.1", '.', 10, 0x0C01u},
        {"256.1.1.1", '.', 10, std::nullopt},
        {"1.2.3.999", '.', 10, std::nullopt},
        {"00:30:53:0A:0B:1FF", ':', 16, std::nullopt},
        {"-1.2.3.4", '.', 10, std::nullopt},
        {"1..2", '.', 10, std::nullopt},
        {"", '.', 10, std::nullopt},
        {"99999999999.1", '.', 10, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackAddress(c.text, c.separator, c.base), c.packed) << c.text;
    }
}

// The walk visits the minimum, then adds the increment while the next value stays within the
// maximum. An increment of zero or below visits only the minimum, and a minimum above the maximum
// visits nothing.
TEST(SelectorWalk, VisitsEachStepAndNeverOverflows) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t minimum, maximum, increment;
        std::vector<std::int64_t> visited;
    };
    // Last row: kMin + kMax = -1, then -1 + kMax = kMax - 1, and one more step would pass kMax, so
    // the walk ends there instead of wrapping around.
    const std::vector<Case> cases = {
        {0, 3, 1, {0, 1, 2, 3}},
        {0, 7, 3, {0, 3, 6}},
        {0, 3, 0, {0}},
        {0, 3, -2, {0}},
        {5, 3, 1, {}},
        {kMax - 2, kMax, 2, {kMax - 2, kMax}},
        {kMin, kMax, kMax, {kMin, -1, kMax - 1}},
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> visited;
        // The callback returns true to stop, and WalkSelector reports whether it stopped, so false
        // here means every step ran.
        const bool stopped = WalkSelector(c.minimum, c.maximum, c.increment, [&](std::int64_t value) {
            visited.push_back(value);
            return visited.size() > 10;  // guards the test itself against an endless walk
        });
        EXPECT_FALSE(stopped);
        EXPECT_EQ(visited, c.visited) << c.minimum << ".." << c.maximum << " by " << c.increment;
    }
}

// Returning true at 2 ends the walk right there, and that true result is passed back to the
// caller.
TEST(SelectorWalk, StopsAtTheFirstHit) {
    std::vector<std::int64_t> visited;
    EXPECT_TRUE(WalkSelector(0, 10, 1, [&](std::int64_t value) {
        visited.push_back(value);
        return value == 2;
    }));
    EXPECT_EQ(visited, (std::vector<std::int64_t>{0, 1, 2}));
}

}  // namespace
