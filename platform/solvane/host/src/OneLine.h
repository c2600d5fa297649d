#pragma once

#include <string>
#include <string_view>

namespace solvane::host {

// The text for one line of the host's output: a line feed becomes "\n", a carriage return "\r"
// and a backslash "\\", so that a value or a name never spreads over several lines and the
// escapes read back unambiguously.
std::string oneLine(std::string_view text);

// oneLine of an echo of input: a text of more than 64 bytes by its first 64, cut where a
// character begins, and its length ("999...... (400 bytes)"), as the other echoes show it.
std::string shortLine(std::string_view text);

} // namespace solvane::host
