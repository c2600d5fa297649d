/*
 * Maps each FeatureKind to the word that names it in the data file and back through one shared
 * table, and defines the strict byte order the checker demands of names and entries.
 */
#include "FeatureTable.h"

#include <array>
#include <utility>

namespace featuretable {

namespace {
constexpr std::array<std::pair<FeatureKind, std::string_view>, 7> kKindWords{{
    {FeatureKind::Integer, "integer"},
    {FeatureKind::Double, "double"},
    {FeatureKind::Bool, "bool"},
    {FeatureKind::String, "string"},
    {FeatureKind::Command, "command"},
    {FeatureKind::Register, "register"},
    {FeatureKind::Enumeration, "enum"},
}};
}  // namespace

std::string_view KindWord(FeatureKind kind) {
    for (const auto& [k, word] : kKindWords) {
        if (k == kind) return word;
    }
    return {};
}

// The match is exact and case-sensitive, so "Integer" or "enumeration" yields nullopt, while
// "enum" gives Enumeration.
std::optional<FeatureKind> KindFromWord(std::string_view word) {
    for (const auto& [kind, w] : kKindWords) {
        if (w == word) return kind;
    }
    return std::nullopt;
}

bool ByteLess(std::string_view a, std::string_view b) {
    // char_traits<char>::compare orders bytes as unsigned char, like memcmp.
    return a.compare(b) < 0;
}

}  // namespace featuretable
