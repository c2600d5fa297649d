// featuretable_gen <data file> <output root>
// Checks the feature table and writes the generated sources below the output root. A file
// whose content is unchanged is not rewritten, so a regeneration rebuilds nothing needlessly.
#include "CodeEmitter.h"
#include "FeatureTableChecker.h"
#include "FeatureTableReader.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

// Bytes are compared in binary mode, and a missing or unreadable file counts as different, so it
// gets written.
bool SameContent(const std::filesystem::path& path, const std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return existing == content;
}

}  // namespace

// Exit codes are 2 for wrong usage and 1 for unreadable input, table faults or a failed write.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: featuretable_gen <data file> <output root>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::vector<std::string> errors;
    const auto table = featuretable::ReadFeatureTable(in, errors);
    // The checker runs even after reader errors, so one run shows both kinds of fault.
    for (auto& error : featuretable::CheckFeatureTable(table)) errors.push_back(std::move(error));
    // Any fault stops the run before a single file is written.
    if (!errors.empty()) {
        for (const auto& error : errors) std::cerr << argv[1] << ": " << error << '\n';
        return 1;
    }

    const std::filesystem::path root(argv[2]);
    for (const auto& file : featuretable::EmitSources(table)) {
        const auto path = root / file.path;
        if (SameContent(path, file.content)) continue;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << file.content;
        // Flushing reports a failed open or write through the stream state, and the run stops at
        // the first such file.
        if (!out.flush()) {
            std::cerr << path.string() << ": cannot be written\n";
            return 1;
        }
        std::cout << "wrote " << file.path << '\n';
    }
    return 0;
}
