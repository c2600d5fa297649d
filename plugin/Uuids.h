/*
 * Turns a UUID's text form into its 16 bytes at compile time and wraps them as a platform Uuid.
 * Because uuidBytes is consteval, each throw in it stops the build instead of failing at run time.
 */
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include <solvane/utils/core/Uuid.h>

namespace solvane::plugins::kestrovan {

// The 16 bytes of a UUID in the order of its text form, read at compile time so that a
// mistyped constant does not build.
consteval std::array<std::uint8_t, 16> uuidBytes(std::string_view text) {
    // The length is checked first, so every later index, up to position 35, stays inside the text.
    if (text.size() != 36) throw std::invalid_argument("UUID text needs 36 characters");
    auto hexDigit = [](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
        throw std::invalid_argument("UUID text holds a character that is no lower-case hex digit");
    };
    std::array<std::uint8_t, 16> bytes{};
    std::size_t position = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes stand at text positions 8, 13, 18 and 23. Each is checked and skipped before the
        // byte that follows it, so byte 4 is read from positions 9 and 10.
        if (position == 8 || position == 13 || position == 18 || position == 23) {
            if (text[position] != '-') throw std::invalid_argument("UUID text has a misplaced dash");
            ++position;
        }
        // The first digit gives the high nibble: "3f" gives 3 << 4 | 15 = 63.
        bytes[i] = static_cast<std::uint8_t>(hexDigit(text[position]) << 4 | hexDigit(text[position + 1]));
        position += 2;
    }
    return bytes;
}

inline solvane::utils::core::Uuid makeUuid(const std::array<std::uint8_t, 16>& bytes) noexcept {
    return solvane::utils::core::Uuid::fromRawData(std::span<const std::uint8_t, 16>(bytes));
}

}  // namespace solvane::plugins::kestrovan
