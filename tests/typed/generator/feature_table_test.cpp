/*
 * Tests the generator's reader and checker on small texts and on the committed data file. Problems
 * reads a text and collects the reader's and the checker's messages in one list. A parameterized
 * suite applies one text replacement to a valid reference table and expects a given message among
 * those found. The committed file is then pinned to fixed kind counts, entry total and first and
 * last names. Its emitted sources must also equal the committed ones byte for byte.
 */
#include "CodeEmitter.h"
#include "FeatureTableChecker.h"
#include "FeatureTableReader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace featuretable;

namespace {

// Reader errors come first, then the checker's; the checker runs even after the reader has
// reported errors.
std::vector<std::string> Problems(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> errors;
    const auto table = ReadFeatureTable(in, errors);
    for (auto& error : CheckFeatureTable(table)) errors.push_back(error);
    return errors;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT needs a void function; on failure the
// table is still returned and later checks add their own reports.
FeatureTable ReadCommittedTable() {
    std::ifstream in(VIREON_FEATURE_TABLE);
    EXPECT_TRUE(in) << VIREON_FEATURE_TABLE;
    std::vector<std::string> errors;
    auto table = ReadFeatureTable(in, errors);
    for (auto& error : CheckFeatureTable(table)) errors.push_back(error);
    EXPECT_TRUE(errors.empty()) << Joined(errors);
    return table;
}

// A valid table; each case below breaks it in one way.
const std::string kValid =
    "expect integer 1\nexpect double 0\nexpect bool 0\nexpect string 0\nexpect command 1\n"
    "expect register 0\nexpect enum 2\nexpect entries 4\n"
    "command AcquisitionStart\n"
    "enum ExposureAuto\n  Continuous\n  Off\n"
    "integer Width\n"
    "enum hlFanMode\n  Auto\n  Off\n";

// The first occurrence of from in the valid table is replaced by to, and message must appear as a
// substring of the collected problems.
struct BrokenTable {
    const char* what;
    std::string from;
    std::string to;
    const char* message;
};

class FeatureTableRules : public testing::TestWithParam<BrokenTable> {};

TEST(FeatureTableRulesBase, TheReferenceTableIsValid) {
    EXPECT_TRUE(Problems(kValid).empty()) << Joined(Problems(kValid));
}

// The ASSERT makes a mistyped from fail instead of silently testing the unchanged valid table.
TEST_P(FeatureTableRules, RejectsTheFault) {
    const auto& broken = GetParam();
    std::string text = kValid;
    const auto at = text.find(broken.from);
    ASSERT_NE(at, std::string::npos) << broken.from;
    text.replace(at, broken.from.size(), broken.to);
    const auto problems = Joined(Problems(text));
    EXPECT_NE(problems.find(broken.message), std::string::npos) << "got:\n" << problems;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FeatureTableRules,
    testing::Values(
        BrokenTable{"names out of byte order", "integer Width\n", "integer Abc\n", "'Abc' is not after 'ExposureAuto'"},
        BrokenTable{"name after a lower-case name", "enum hlFanMode\n  Auto\n  Off\n",
                    "enum hlFanMode\n  Auto\n  Off\nbool ZLast\n", "'ZLast' is not after 'hlFanMode'"},
        BrokenTable{"lower case sorts after capitals", "integer Width\n", "integer width\n",
                    "'hlFanMode' is not after 'width'"},
        BrokenTable{"duplicate name", "integer Width\n", "integer ExposureAuto\n",
                    "'ExposureAuto' is not after 'ExposureAuto'"},
        BrokenTable{"names equal but for case", "integer Width\n", "integer Exposureauto\n",
                    "differs from 'ExposureAuto' (line 10) only in case"},
        BrokenTable{"entries out of byte order", "  Continuous\n  Off\n", "  Off\n  Continuous\n",
                    "entry 'Continuous' of enum 'ExposureAuto' is not after 'Off'"},
        BrokenTable{"digits sort before capitals", "  Continuous\n  Off\n", "  Off\n  O9\n",
                    "entry 'O9' of enum 'ExposureAuto' is not after 'Off'"},
        BrokenTable{"entries equal but for case", "  Auto\n  Off\n", "  OFF\n  Off\n", "only in case"},
        BrokenTable{"entry is no identifier", "  Continuous\n", "  2Continuous\n", "not a usable identifier"},
        BrokenTable{"entry is a keyword", "  Continuous\n", "  default\n", "not a usable identifier"},
        BrokenTable{"name is reserved", "command AcquisitionStart\n", "command _AcquisitionStart\n",
                    "not a usable identifier"},
        BrokenTable{"name holds a double underscore", "integer Width\n", "integer Wi__dth\n",
                    "not a usable identifier"},
        BrokenTable{"enum without entries", "  Auto\n  Off\n", "", "enum 'hlFanMode' has no entries"},
        BrokenTable{"entry without enum", "integer Width\n", "integer Width\n  Stray\n",
                    "entry 'Stray' does not follow an enum feature"},
        BrokenTable{"unknown kind", "integer Width\n", "int Width\n", "expected '<kind> <name>'"},
        BrokenTable{"missing count", "expect register 0\n", "", "missing 'expect register <count>' line"},
        BrokenTable{"entry count differs", "expect entries 4\n", "expect entries 5\n",
                    "expected 5 entries, the file holds 4"},
        BrokenTable{"wrapper class clashes with a feature", "integer Width\n", "integer CExposureAuto\n",
                    "wrapper class 'CExposureAuto'"},
        BrokenTable{"name hides a library class", "integer Width\n", "integer ZylString\n",
                    "would hide a class of the library"}),
    [](const testing::TestParamInfo<BrokenTable>& info) {
        // Characters other than letters and digits become underscores, as gtest test names
        // require, so "names out of byte order" becomes names_out_of_byte_order.
        std::string name;
        for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// map's operator[] starts an absent kind at zero. The kind counts sum to 352 + 61 + 81 + 25 + 49 +
// 9 + 182 = 759, the member total pinned by the FeatureAccess test.
TEST(CommittedFeatureTable, HoldsTheLibrarysFeatures) {
    const auto table = ReadCommittedTable();
    std::map<FeatureKind, int> kinds;
    std::size_t entries = 0;
    for (const auto& feature : table.features) {
        ++kinds[feature.kind];
        entries += feature.entries.size();
    }
    EXPECT_EQ(kinds[FeatureKind::Integer], 352);
    EXPECT_EQ(kinds[FeatureKind::Double], 61);
    EXPECT_EQ(kinds[FeatureKind::Bool], 81);
    EXPECT_EQ(kinds[FeatureKind::String], 25);
    EXPECT_EQ(kinds[FeatureKind::Command], 49);
    EXPECT_EQ(kinds[FeatureKind::Register], 9);
    EXPECT_EQ(kinds[FeatureKind::Enumeration], 182);
    EXPECT_EQ(entries, 1668u);
    ASSERT_FALSE(table.features.empty());
    // Byte order puts a name starting with a lower-case letter, like the last one here, after all
    // capitalised names.
    EXPECT_EQ(table.features.front().name, "AcquisitionAbort");
    EXPECT_EQ(table.features.back().name, "uKOAppletOverlappedImages");
}

// The generated sources are committed; this fails when they no longer match the data file.
TEST(CommittedFeatureTable, GeneratedSourcesAreUpToDate) {
    // Files are read in binary mode, so line endings must match too. A missing file reads as empty
    // and fails the comparison.
    const auto table = ReadCommittedTable();
    for (const auto& file : EmitSources(table)) {
        std::ifstream in(std::string(VIREON_SOURCE_DIR) + "/" + file.path, std::ios::binary);
        const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(committed == file.content)
            << file.path << " is out of date: build the target regenerate_typed and commit the result";
    }
}

}  // namespace
