#pragma once

#include <string>

namespace solvane::plugins::kestrovan {

// The text a disconnect publishes for the exception being handled: a vireon_core exception's
// description, a standard exception's message, or "an unknown error occurred" for anything else.
// Call only inside a catch block. Never raises: without memory for the text it gives an empty one.
std::string describeCurrentException() noexcept;

}  // namespace solvane::plugins::kestrovan
