/*
 * Holds a set of enumerator bits in the enumeration's underlying integer, combined with | and &
 * and tested with contains; fromBits wraps raw bits without checking them, so a set may carry bits
 * that no enumerator names.
 */
#pragma once

#include <type_traits>

namespace solvane::utils::tools {

// A set of bit flags over an enumeration whose enumerators are single bits.
template <typename Enum>
class Flags {
public:
    using Underlying = std::underlying_type_t<Enum>;

    constexpr Flags() noexcept = default;
    constexpr Flags(Enum flag) noexcept : bits_(static_cast<Underlying>(flag)) {}
    static constexpr Flags fromBits(Underlying bits) noexcept
    {
        Flags flags;
        flags.bits_ = bits;
        return flags;
    }

    constexpr Underlying bits() const noexcept { return bits_; }
    constexpr bool contains(Enum flag) const noexcept
    {
        // True only when every bit of flag is set: with bits 0b0110, contains(0b0010) is true and
        // contains(0b0011) false; an enumerator of value 0 is always contained.
        return (bits_ & static_cast<Underlying>(flag)) == static_cast<Underlying>(flag);
    }
    constexpr bool empty() const noexcept { return bits_ == 0; }

    constexpr Flags operator|(Flags other) const noexcept { return fromBits(bits_ | other.bits_); }
    constexpr Flags operator&(Flags other) const noexcept { return fromBits(bits_ & other.bits_); }
    constexpr Flags& operator|=(Flags other) noexcept
    {
        bits_ |= other.bits_;
        return *this;
    }
    friend constexpr bool operator==(Flags, Flags) noexcept = default;

private:
    Underlying bits_ = 0;
};

} // namespace solvane::utils::tools
