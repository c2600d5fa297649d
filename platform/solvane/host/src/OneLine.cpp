/*
 * Escapes text for a single output line and shortens long echoes to their head and byte count.
 */
#include "OneLine.h"

namespace solvane::host {

std::string oneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line.push_back(c);
        }
    }
    return line;
}

std::string shortLine(std::string_view text)
{
    constexpr std::size_t kShown = 64;
    if (text.size() <= kShown) {
        return oneLine(text);
    }
    std::size_t cut = kShown;
    // text[cut] is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx), cut
    // backs off to the lead byte, so a two-byte character at bytes 63 and 64 leaves 63 bytes
    // shown.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut; // where a character begins
    }
    return oneLine(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

} // namespace solvane::host
