#pragma once

#include <string>
#include <string_view>

namespace solvane::host {

// The text for one line of the host's output: a line feed becomes "\n", a carriage return "\r"
// and a backslash "\\", so that a value or a name never spreads over several lines and the
// escapes read back unambiguously.
std::string oneLine(std::string_view text);

} // namespace solvane::host
