/*
 * Maps enumeration entries to their positions by binary search over a table kept in ascending byte
 * order, and positions back to entries; an entry missing from the table raises
 * FeatureAccessException naming both the entry and the enumeration.
 */
#include "feature/enums/EnumEntryTable.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

std::int32_t EnumEntryTable::ValueOf(const Vireon::ZylString& entry) const {
    const std::string_view text(entry.c_str(), entry.length());
    const auto end = entries + count;
    // string_view compares bytes as unsigned values: the order the tables are sorted in.
    const auto found = std::lower_bound(entries, end, text,
                                        [](const char* listed, std::string_view wanted) { return listed < wanted; });
    // lower_bound gives the first entry not below the text, so only an exact match counts: with
    // entries {"Off", "On"}, the text "Oa" lands on "Off" and fails.
    if (found != end && text == *found) return static_cast<std::int32_t>(found - entries);

    const std::string message =
        "Value '" + std::string(text) + "' has no match in enum '" + enumName + "'.";
    throw Vireon::FeatureAccessException(message.c_str());
}

const char* EnumEntryTable::EntryOf(std::int32_t value) const {
    return value >= 0 && value < count ? entries[value] : "";
}
