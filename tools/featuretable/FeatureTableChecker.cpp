/*
 * Validates a parsed table against what the generated C++ needs and collects every fault as a
 * message instead of stopping at the first. CheckFeatureTable walks the features in file order,
 * comparing each name with its predecessor for strict byte order and with a lowercase-keyed map
 * for case-only clashes. Each enumeration also has its wrapper name checked, and its entries go
 * through CheckEntries under the same rules. CheckCounts then compares per-kind and entry totals
 * with the declared counts. Messages tied to a line get the "line N: " prefix from At.
 */
#include "FeatureTableChecker.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string_view>

namespace featuretable {

namespace {

constexpr std::string_view kKeywords[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
    "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const",
    "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return",
    "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int",
    "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
    "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires", "return",
    "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
    "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq"};

// Names that the generated code declares or uses itself in namespace Vireon.
constexpr std::string_view kLibraryNames[] = {
    "BaseFeature", "BoolFeature", "CamBase", "CommandFeature", "DoubleFeature", "EnumerationFeature",
    "FeatureAccess", "IntegerFeature", "RegisterFeature", "StringFeature", "ZylString"};

// Accepts a letter or underscore followed by letters, digits or underscores, with letters judged
// by the current C locale. The text must also avoid reserved forms and keywords, so "_x" passes
// and "_X", "a__b" and "class" fail.
bool IsIdentifier(std::string_view text) {
    if (text.empty()) return false;
    const auto isStart = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
    const auto isPart = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
    if (!isStart(static_cast<unsigned char>(text.front()))) return false;
    if (!std::all_of(text.begin(), text.end(), [&](char c) { return isPart(static_cast<unsigned char>(c)); }))
        return false;
    // Reserved for the implementation: a leading underscore with a capital, or a double underscore.
    if (text.size() > 1 && text[0] == '_' && std::isupper(static_cast<unsigned char>(text[1]))) return false;
    // A double underscore anywhere in the name is rejected, not only at its start.
    if (text.find("__") != std::string_view::npos) return false;
    // The comparison is exact, so "Class" or "INT" is not treated as a keyword.
    return std::find(std::begin(kKeywords), std::end(kKeywords), text) == std::end(kKeywords);
}

// The lowered text serves only as a map key for finding case-only clashes and never appears in
// output.
std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string At(int line, const std::string& message) {
    return "line " + std::to_string(line) + ": " + message;
}

// Every message uses the feature's line, because entries do not store lines of their own.
void CheckEntries(const FeatureDefinition& feature, std::vector<std::string>& errors) {
    if (feature.entries.empty()) {
        errors.push_back(At(feature.line, "enum '" + feature.name + "' has no entries"));
        return;
    }
    std::map<std::string, std::string> byLowerCase;
    for (std::size_t i = 0; i < feature.entries.size(); ++i) {
        const std::string& entry = feature.entries[i];
        const std::string where = "entry '" + entry + "' of enum '" + feature.name + "'";
        if (!IsIdentifier(entry)) errors.push_back(At(feature.line, where + " is not a usable identifier"));
        // The order is strict, so a repeated entry such as "On" after "On" is reported here.
        if (i > 0 && !ByteLess(feature.entries[i - 1], entry)) {
            errors.push_back(At(feature.line, where + " is not after '" + feature.entries[i - 1] +
                                                  "' in ascending byte order"));
        }
        // emplace keeps the first spelling seen. With "Off" then "off", both pass the order check
        // because 'O' sorts before 'o', and the second is reported as a case-only clash.
        const auto [it, inserted] = byLowerCase.emplace(Lower(entry), entry);
        if (!inserted && it->second != entry) {
            errors.push_back(At(feature.line, where + " differs from '" + it->second + "' only in case"));
        }
    }
}

// Every kind and "entries" is seeded with zero, so a kind without features still needs its line,
// such as "expect bool 0". Map iteration makes these messages come out in alphabetical key order.
void CheckCounts(const FeatureTable& table, std::vector<std::string>& errors) {
    std::map<std::string, long, std::less<>> actual;
    for (const auto kind : {FeatureKind::Integer, FeatureKind::Double, FeatureKind::Bool, FeatureKind::String,
                            FeatureKind::Command, FeatureKind::Register, FeatureKind::Enumeration}) {
        actual[std::string(KindWord(kind))] = 0;
    }
    actual["entries"] = 0;
    for (const auto& feature : table.features) {
        ++actual[std::string(KindWord(feature.kind))];
        actual["entries"] += static_cast<long>(feature.entries.size());
    }
    for (const auto& [key, count] : actual) {
        const auto expected = table.expectedCounts.find(key);
        if (expected == table.expectedCounts.end()) {
            // This message has no line prefix because no line in the file can be pointed at.
            errors.push_back("missing 'expect " + key + " <count>' line");
        } else if (expected->second != count) {
            // The reader fills expectLines and expectedCounts together, so every key found in
            // expectedCounts has a line here.
            errors.push_back(At(table.expectLines.at(key), "expected " + std::to_string(expected->second) + " " +
                                                               key + ", the file holds " + std::to_string(count)));
        }
    }
}

}  // namespace

// Names are gathered first so that the wrapper check also sees features that appear later in the
// file. byLowerCase points into table.features, which stays unchanged during the call.
std::vector<std::string> CheckFeatureTable(const FeatureTable& table) {
    std::vector<std::string> errors;
    std::map<std::string, const FeatureDefinition*> byLowerCase;
    std::set<std::string, std::less<>> names;
    for (const auto& feature : table.features) names.insert(feature.name);

    const FeatureDefinition* previous = nullptr;
    for (const auto& feature : table.features) {
        const std::string where = "feature '" + feature.name + "'";
        if (!IsIdentifier(feature.name)) errors.push_back(At(feature.line, where + " is not a usable identifier"));
        if (std::find(std::begin(kLibraryNames), std::end(kLibraryNames), feature.name) != std::end(kLibraryNames))
            errors.push_back(At(feature.line, where + " would hide a class of the library"));
        // The first feature has no predecessor and is not order-checked.
        if (previous && !ByteLess(previous->name, feature.name)) {
            errors.push_back(At(feature.line, where + " is not after '" + previous->name +
                                                  "' in ascending byte order"));
        }
        const auto [it, inserted] = byLowerCase.emplace(Lower(feature.name), &feature);
        // An exact duplicate also fails to insert, but it has the same spelling, so only the order
        // check reports it.
        if (!inserted && it->second->name != feature.name) {
            errors.push_back(At(feature.line, where + " differs from '" + it->second->name +
                                                  "' (line " + std::to_string(it->second->line) +
                                                  ") only in case"));
        }
        if (feature.kind == FeatureKind::Enumeration) {
            // For example, enum "Mode" gets the wrapper "CMode", which clashes if a feature named
            // "CMode" exists or a library class has that name.
            const std::string wrapper = "C" + feature.name;
            if (names.count(wrapper) ||
                std::find(std::begin(kLibraryNames), std::end(kLibraryNames), wrapper) != std::end(kLibraryNames)) {
                errors.push_back(At(feature.line, "wrapper class '" + wrapper + "' of " + where +
                                                      " clashes with another name"));
            }
            CheckEntries(feature, errors);
        }
        previous = &feature;
    }
    // Counts are checked even when name faults were found, so one run reports both.
    CheckCounts(table, errors);
    return errors;
}

}  // namespace featuretable
