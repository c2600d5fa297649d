// solvane-host's standard input: bytes split into lines, each parsed as a command. The first
// byte picks the size of the reads, so that lines arrive cut at every place; the lines must be
// the same as when the input arrives at once, none longer than the limit, none with a newline.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <solvane/host/Command.h>
#include <solvane/host/LineReader.h>

namespace {

using solvane::host::InputLine;
using solvane::host::LineReader;

// A small limit, so that inputs of a few kilobytes pass it.
constexpr std::size_t kLimit = 256;

std::vector<InputLine> ReadLines(std::string_view input, std::size_t readSize) {
    LineReader reader(kLimit);
    std::vector<InputLine> lines;
    for (std::size_t start = 0; start < input.size(); start += readSize) {
        reader.append(input.substr(start, readSize));
        while (auto line = reader.next()) {
            lines.push_back(std::move(*line));
        }
        if (reader.bufferedBytes() > kLimit) {
            std::abort();
        }
    }
    // As solvane-host does when its input ends.
    reader.finish();
    while (auto line = reader.next()) {
        lines.push_back(std::move(*line));
    }
    return lines;
}

constexpr std::string_view kBlanks = " \t";

bool OnlyBlanks(std::string_view text) { return text.find_first_not_of(kBlanks) == std::string_view::npos; }

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t readSize = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<InputLine> whole = ReadLines(input, input.size() + 1);
    const std::vector<InputLine> pieces = ReadLines(input, readSize);
    Check(whole.size() == pieces.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        Check(whole[i].text == pieces[i].text && whole[i].tooLong == pieces[i].tooLong);
        Check(whole[i].text.size() <= kLimit && whole[i].text.find('\n') == std::string::npos);
        Check(!whole[i].tooLong || whole[i].text.empty());
        const solvane::host::Command command = solvane::host::parseCommand(whole[i].text);
        if (command.kind == solvane::host::Command::Kind::kWrite) {
            // "write", blanks, the element, blanks, the value, blanks: the words hold no blank,
            // and the value neither begins nor ends with one.
            const std::string& text = whole[i].text;
            const std::string& value = command.value;
            Check(!command.path.empty() && command.path.find_first_of(kBlanks) == std::string::npos);
            Check(value.empty() || (kBlanks.find(value.front()) == std::string_view::npos &&
                                    kBlanks.find(value.back()) == std::string_view::npos));
            const std::size_t pathAt = text.find(command.path, 5);
            Check(text.rfind("write", 0) == 0 && pathAt != std::string::npos && pathAt > 5 &&
                  OnlyBlanks(std::string_view(text).substr(5, pathAt - 5)));
            const std::size_t pathEnd = pathAt + command.path.size();
            const std::size_t valueAt = value.empty() ? text.size() : text.find(value, pathEnd);
            Check(valueAt != std::string::npos && valueAt > pathEnd &&
                  OnlyBlanks(std::string_view(text).substr(pathEnd, valueAt - pathEnd)) &&
                  OnlyBlanks(std::string_view(text).substr(valueAt + value.size())));
        }
    }
    return 0;
}
