#pragma once

#include "FeatureTable.h"

#include <istream>
#include <string>
#include <vector>

namespace featuretable {

// Reads the line format of the data file. Syntax faults are appended to `errors`
// as "line N: ..." and the offending line is skipped, so that one run reports all of them.
FeatureTable ReadFeatureTable(std::istream& in, std::vector<std::string>& errors);

}  // namespace featuretable
