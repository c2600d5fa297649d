#pragma once

#include <string>
#include <string_view>

namespace solvane::host {

// One line of solvane-host's input: "write <element> <value>" (the value is the rest of the
// line, spaces included), "quit" or an empty line.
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
