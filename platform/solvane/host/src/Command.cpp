#include <solvane/host/Command.h>

namespace solvane::host {

namespace {

constexpr std::string_view kBlanks = " \t";

// The text from the first character that is no blank on.
std::string_view skipBlanks(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(kBlanks);
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The text without the blanks at its end.
std::string_view trimBlanks(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(kBlanks);
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

bool startsWithBlank(std::string_view text)
{
    return !text.empty() && kBlanks.find(text.front()) != std::string_view::npos;
}

} // namespace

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
    // A run of blanks between words counts as one, and blanks at the end as none, as in a shell.
    constexpr std::string_view kWrite = "write";
    if (!line.starts_with(kWrite) || !startsWithBlank(line.substr(kWrite.size()))) {
        command.kind = Command::Kind::kUnknown;
        return command;
    }
    const std::string_view rest = skipBlanks(line.substr(kWrite.size()));
    const std::size_t blank = rest.find_first_of(kBlanks);
    if (blank == std::string_view::npos) {
        command.kind = Command::Kind::kWriteUsage;
        return command;
    }
    command.kind = Command::Kind::kWrite;
    command.path = rest.substr(0, blank);
    command.value = trimBlanks(skipBlanks(rest.substr(blank)));
    return command;
}

} // namespace solvane::host
