#pragma once

#include <cstddef>
#include <cstdint>

namespace Vireon {
class ZylString;
}

// The entries of one enumeration in ascending byte order; an entry's position is its value.
// One shared implementation serves every generated enumeration wrapper.
class EnumEntryTable {
public:
    template <std::size_t N>
    constexpr EnumEntryTable(const char* enumName, const char* const (&entries)[N])
        : enumName(enumName), entries(entries), count(static_cast<std::int32_t>(N)) {}

    // The value of an entry, by exact byte comparison; an entry that the table lacks raises
    // FeatureAccessException "Value '<entry>' has no match in enum '<name>'.".
    std::int32_t ValueOf(const Vireon::ZylString& entry) const;

    // The entry of a value; a value outside the table gives the empty entry, which no camera accepts.
    const char* EntryOf(std::int32_t value) const;

private:
    const char* enumName;
    const char* const* entries;
    std::int32_t count;
};
