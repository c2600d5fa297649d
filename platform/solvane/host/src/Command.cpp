#include <solvane/host/Command.h>

namespace solvane::host {

Command parseCommand(std::string_view line)
{
    Command command;
    if (line.empty()) {
        return command;
    }
    if (line == "quit") {
        command.kind = Command::Kind::kQuit;
        return command;
    }
    constexpr std::string_view kWrite = "write ";
    if (line.substr(0, kWrite.size()) != kWrite) {
        command.kind = Command::Kind::kUnknown;
        return command;
    }
    const std::string_view rest = line.substr(kWrite.size());
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) {
        command.kind = Command::Kind::kWriteUsage;
        return command;
    }
    command.kind = Command::Kind::kWrite;
    command.path = rest.substr(0, space);
    command.value = rest.substr(space + 1);
    return command;
}

} // namespace solvane::host
