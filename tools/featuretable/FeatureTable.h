#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace featuretable {

enum class FeatureKind { Integer, Double, Bool, String, Command, Register, Enumeration };

// The word that names a kind in the data file ("integer", ..., "enum").
std::string_view KindWord(FeatureKind kind);
std::optional<FeatureKind> KindFromWord(std::string_view word);

struct FeatureDefinition {
    FeatureKind kind = FeatureKind::Integer;
    std::string name;
    std::vector<std::string> entries;  // enumeration entries, in file order
    int line = 0;                      // line of the feature in the data file
};

// The parsed data file: the features in file order and the counts it declares.
struct FeatureTable {
    std::vector<FeatureDefinition> features;
    std::map<std::string, long, std::less<>> expectedCounts;  // kind word or "entries" -> count
    std::map<std::string, int, std::less<>> expectLines;      // same key -> line of its "expect"
};

// Ascending byte order: bytes compare as unsigned values, a prefix sorts first.
bool ByteLess(std::string_view a, std::string_view b);

}  // namespace featuretable
