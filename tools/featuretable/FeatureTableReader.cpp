/*
 * Parses the line-oriented data file into a FeatureTable. A '#' in the first column starts a
 * comment, and an indented line is one enumeration entry for the latest feature. A line "expect
 * <key> <count>" declares a count, and any other line declares "<kind> <name>". A malformed line
 * is recorded as an error and skipped without stopping the read.
 */
#include "FeatureTableReader.h"

#include <charconv>
#include <sstream>

namespace featuretable {

namespace {

// Extraction with >> splits on any run of whitespace, so spaces and tabs collapse.
std::vector<std::string> SplitWords(const std::string& text) {
    std::istringstream words(text);
    std::vector<std::string> result;
    for (std::string word; words >> word;) result.push_back(word);
    return result;
}

std::string At(int line, const std::string& message) {
    return "line " + std::to_string(line) + ": " + message;
}

}  // namespace

FeatureTable ReadFeatureTable(std::istream& in, std::vector<std::string>& errors) {
    FeatureTable table;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        // Dropping a trailing CR lets files with CRLF line ends read the same as LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;

        const auto words = SplitWords(line);
        if (words.empty()) continue;

        // Indentation alone marks an entry, and the check uses the raw line, not the split words.
        if (line.front() == ' ' || line.front() == '\t') {
            if (words.size() != 1) {
                errors.push_back(At(lineNumber, "an entry line holds exactly one entry"));
            } else if (table.features.empty() || table.features.back().kind != FeatureKind::Enumeration) {
                errors.push_back(At(lineNumber, "entry '" + words[0] + "' does not follow an enum feature"));
            } else {
                table.features.back().entries.push_back(words[0]);
            }
            continue;
        }

        if (words[0] == "expect") {
            long count = -1;
            const std::string* number = words.size() == 3 ? &words[2] : nullptr;
            if (number) {
                const auto [end, ec] = std::from_chars(number->data(), number->data() + number->size(), count);
                // The number must be non-negative and take up the whole word, so "12x" and "-1"
                // are rejected. Overflow sets ec and is rejected too.
                if (ec != std::errc() || end != number->data() + number->size() || count < 0) number = nullptr;
            }
            const bool knownKey = words.size() == 3 && (words[1] == "entries" || KindFromWord(words[1]));
            if (!number || !knownKey) {
                errors.push_back(At(lineNumber, "expected 'expect <kind|entries> <count>'"));
            } else if (!table.expectedCounts.emplace(words[1], count).second) {
                errors.push_back(At(lineNumber, "second 'expect' for '" + words[1] + "'"));
            } else {
                table.expectLines.emplace(words[1], lineNumber);
            }
            continue;
        }

        const auto kind = KindFromWord(words[0]);
        if (!kind || words.size() != 2) {
            errors.push_back(At(lineNumber, "expected '<kind> <name>' with a kind of integer, double, "
                                            "bool, string, command, register or enum"));
            continue;
        }
        // The name is not validated here; the checker does that.
        table.features.push_back(FeatureDefinition{*kind, words[1], {}, lineNumber});
    }
    return table;
}

}  // namespace featuretable
