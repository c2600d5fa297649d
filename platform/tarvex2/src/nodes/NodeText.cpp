/*
 * Converts node values to and from text and prepares outside input for error messages. The
 * formatters write IPv4, MAC, hex and shortest round-trip double text. The parsers return false
 * instead of throwing, and the number and flag parsers write their output only on success. Shown
 * and Quoted escape control characters and cut long texts at a UTF-8 character boundary before
 * they go into a message.
 */
#include "nodes/NodeText.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace TARVEX2::detail {

std::string FormatIpv4(int64_t value)
{
    const auto v = static_cast<uint32_t>(value);
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

// Shows the low 48 bits as six upper-case hex pairs, most significant first, and drops any higher
// bits: 0x0011223344AB gives 00:11:22:33:44:AB.
std::string FormatMac(int64_t value)
{
    const auto v = static_cast<uint64_t>(value);
    char text[24];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", unsigned((v >> 40) & 0xFF),
                  unsigned((v >> 32) & 0xFF), unsigned((v >> 24) & 0xFF), unsigned((v >> 16) & 0xFF),
                  unsigned((v >> 8) & 0xFF), unsigned(v & 0xFF));
    return text;
}

// A negative value prints as its 64-bit two's-complement pattern, so -1 gives 0xFFFFFFFFFFFFFFFF.
std::string FormatHex(int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// std::to_chars without a format gives the shortest text that reads back to the same double, so
// 0.1 gives "0.1". 64 chars are more than any double needs.
std::string FormatDouble(double value)
{
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

namespace {
// Splits the text into exactly `count` pieces at `separator`. Each piece must be 1 to 3 digits in
// `base` and at most 255, and the pieces are packed big-endian into `value`. Too few pieces fail,
// as "1.2.3" does for count 4, and so does a separator inside the last piece, as in "1.2.3.4.5".
bool ParseOctets(const std::string& text, char separator, int base, int count, uint64_t& value)
{
    value = 0;
    std::size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        std::size_t end = text.find(separator, pos);
        if (i == count - 1) {
            if (end != std::string::npos)
                return false;
            end = text.size();
        } else if (end == std::string::npos) {
            return false;
        }
        const std::string piece = text.substr(pos, end - pos);
        // The 3-digit limit refuses long zero-padded pieces such as "0001". "256" passes this
        // check and fails the range check below.
        if (piece.empty() || piece.size() > 3)
            return false;
        unsigned part = 0;
        auto r = std::from_chars(piece.data(), piece.data() + piece.size(), part, base);
        if (r.ec != std::errc() || r.ptr != piece.data() + piece.size() || part > 255)
            return false;
        // Each piece takes 8 bits, so 4 pieces fill 32 bits and 6 fill 48, both well inside
        // uint64_t.
        value = (value << 8) | part;
        pos = end + 1;
    }
    return true;
}
} // namespace

bool ParseIpv4(const std::string& text, int64_t& value)
{
    uint64_t v = 0;
    if (!ParseOctets(text, '.', 10, 4, v))
        return false;
    value = static_cast<int64_t>(v);
    return true;
}

bool ParseMac(const std::string& text, int64_t& value)
{
    // Each separator is tried across the whole text, so one text must use a single kind.
    // "00:11-22:33:44:55" fails for all three.
    for (char sep : {':', '-', '_'}) {
        uint64_t v = 0;
        if (ParseOctets(text, sep, 16, 6, v)) {
            value = static_cast<int64_t>(v);
            return true;
        }
    }
    return false;
}

// Base 0 lets strtoll choose the base from the prefix: "0x1F" is 31, "010" is octal 8 and "10" is
// decimal. strtoll skips leading spaces. The *end check refuses anything after the number, such as
// "12ab".
bool ParseInt(const std::string& text, int64_t& value)
{
    if (text.empty())
        return false;
    // strtoll only sets errno on overflow, so it is cleared first; "99999999999999999999" then
    // fails through ERANGE.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return false;
    value = v;
    return true;
}

// errno is not consulted here, so any text strtod consumes completely is accepted, whatever it
// returns for it. Empty text and trailing characters such as "1.5x" are refused.
bool ParseDouble(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0')
        return false;
    value = v;
    return true;
}

// Ignores case but nothing else: "TRUE" and "0" parse, while "yes" and " true" are refused.
bool ParseBool(const std::string& text, bool& value)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "1" || lower == "true") {
        value = true;
        return true;
    }
    if (lower == "0" || lower == "false") {
        value = false;
        return true;
    }
    return false;
}

namespace {

// The 64-byte cut promised in NodeText.h.
constexpr std::size_t kShownBytes = 64;

// The head of a text, escaped; whether it is all of it.
std::pair<std::string, bool> Head(const std::string& text)
{
    std::size_t cut = text.size();
    if (cut > kShownBytes) {
        cut = kShownBytes;
        // Backs up over UTF-8 continuation bytes (10xxxxxx), so a multi-byte character is never
        // split. If the first dropped byte, text[64], continues a character that began at byte 63,
        // the cut moves to 63 and that whole character is left out.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // where a character begins
    }
    std::string head;
    head.reserve(cut);
    for (std::size_t i = 0; i < cut; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\': head += "\\\\"; break;
        case '\n': head += "\\n"; break;
        case '\r': head += "\\r"; break;
        case '\t': head += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                head += escaped;
            } else {
                head.push_back(static_cast<char>(c));
            }
        }
    }
    // `whole` is true only when nothing was cut, even if escaping made the head longer than the
    // input.
    return {head, cut == text.size()};
}

std::string Length(const std::string& text) { return " (" + std::to_string(text.size()) + " bytes)"; }

} // namespace

std::string Shown(const std::string& text)
{
    const auto [head, whole] = Head(text);
    // A megabyte of 'm' shows as its first 64 'm's followed by "... (1048576 bytes)". Texts of 64
    // bytes or less show in full with no length.
    return whole ? head : head + "..." + Length(text);
}

std::string Quoted(const std::string& text)
{
    const auto [head, whole] = Head(text);
    return whole ? "'" + head + "'" : "'" + head + "...'" + Length(text);
}

// Accepts an optional 0x or 0X prefix and then pairs of hex digits, so "0xABCD" gives {0xAB,
// 0xCD}. An odd count of digits is refused before `bytes` is touched. An empty text or a bare "0x"
// gives an empty vector and true.
bool ParseHexBytes(const std::string& text, std::vector<unsigned char>& bytes)
{
    std::string digits = text;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
        digits = digits.substr(2);
    if (digits.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned part = 0;
        // Each pair is parsed in a two-char window. The ptr check refuses a pair whose second char
        // is not hex, such as "AG", and `bytes` keeps the pairs parsed before it.
        auto r = std::from_chars(digits.data() + i, digits.data() + i + 2, part, 16);
        if (r.ec != std::errc() || r.ptr != digits.data() + i + 2)
            return false;
        bytes.push_back(static_cast<unsigned char>(part));
    }
    return true;
}

} // namespace TARVEX2::detail
