#pragma once

#include "FeatureTable.h"

#include <string>
#include <vector>

namespace featuretable {

struct GeneratedFile {
    std::string path;  // relative to the repository root
    std::string content;
};

// Writes the enumerations, the enumeration wrapper classes, the typed feature table and the
// test list of enumerations from a checked table.
std::vector<GeneratedFile> EmitSources(const FeatureTable& table);

}  // namespace featuretable
