#pragma once

#include "FeatureTable.h"

#include <string>
#include <vector>

namespace featuretable {

// Checks what the generated C++ relies on: names and entries are usable identifiers,
// unique also when case is ignored, in ascending byte order (an entry's position is its
// value), and the declared counts match. Returns one message per fault.
std::vector<std::string> CheckFeatureTable(const FeatureTable& table);

}  // namespace featuretable
