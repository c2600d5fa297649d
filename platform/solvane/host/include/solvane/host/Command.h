#pragma once

#include <string>
#include <string_view>

namespace solvane::host {

// One line of solvane-host's input: "write <element> <value>", "quit" or an empty line. A run of
// blanks (spaces, tabs) between the words counts as one; the value is the rest of the line from
// its first character that is no blank to its last, blanks inside it included.
struct Command {
    enum class Kind {
        kNothing,    // empty line
        kQuit,
        kWrite,
        kWriteUsage, // "write" without a value
        kUnknown,
    };
    Kind kind = Kind::kNothing;
    std::string path;
    std::string value;
};

Command parseCommand(std::string_view line);

} // namespace solvane::host
