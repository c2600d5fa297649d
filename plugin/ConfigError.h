#pragma once

#include <string>

#include <solvane/utils/json/Decoder.h>

namespace solvane::plugins::kestrovan {

// A configuration error of the plug-in's own keys: the decoder's exception at the location of
// the offending value or object when it is known, else a plain runtime error with the same text.
[[noreturn]] void throwConfigError(const std::string& message, const solvane::utils::json::decoder::Location& location);

}  // namespace solvane::plugins::kestrovan
