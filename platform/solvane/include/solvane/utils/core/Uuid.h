#pragma once

#include <solvane/Export.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace solvane::utils::core {

// A 128-bit identifier. Bytes are kept in the order of the text form
// (most significant byte of the first group first).
class SOLVANE_UTILS_API Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil UUID.
    constexpr Uuid() noexcept = default;

    // Exactly 16 bytes, in text-form order.
    static Uuid fromRawData(const Bytes& bytes) noexcept;
    // A run of bytes of any length; anything but 16 bytes raises std::invalid_argument.
    static Uuid fromRawData(std::span<const std::uint8_t> bytes);
    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", either case; anything else raises std::invalid_argument.
    static Uuid fromString(std::string_view text);

    const Bytes& bytes() const noexcept { return bytes_; }
    bool isNil() const noexcept;
    // Lower-case text form, 36 characters.
    std::string toString() const;

    friend bool operator==(const Uuid&, const Uuid&) noexcept = default;
    friend std::strong_ordering operator<=>(const Uuid&, const Uuid&) noexcept = default;

private:
    Bytes bytes_{};
};

} // namespace solvane::utils::core

template <>
struct std::hash<solvane::utils::core::Uuid> {
    std::size_t operator()(const solvane::utils::core::Uuid& uuid) const noexcept
    {
        std::size_t h = 1469598103934665603ull;
        for (auto b : uuid.bytes()) {
            h = (h ^ b) * 1099511628211ull;
        }
        return h;
    }
};
