#pragma once

// Reads the data file of the typed feature table on its own, so that the tests compare the
// generated classes with the file rather than with the generator's view of it.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace typedtest {

struct FileFeature {
    std::string kind;
    std::string name;
    std::vector<std::string> entries;
};

inline std::vector<FileFeature> ReadFeatureTableFile() {
    std::vector<FileFeature> features;
    std::ifstream in(VIREON_FEATURE_TABLE);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line.rfind("expect ", 0) == 0) continue;
        std::istringstream words(line);
        if (line[0] == ' ') {
            std::string entry;
            words >> entry;
            features.back().entries.push_back(entry);
        } else {
            FileFeature feature;
            words >> feature.kind >> feature.name;
            features.push_back(feature);
        }
    }
    return features;
}

inline std::vector<FileFeature> ReadEnumerationsFromFile() {
    std::vector<FileFeature> enumerations;
    for (auto& feature : ReadFeatureTableFile()) {
        if (feature.kind == "enum") enumerations.push_back(std::move(feature));
    }
    return enumerations;
}

}  // namespace typedtest
