/*
 * Converts a UUID between its 16 raw bytes and its 36-character text form, which has dashes
 * between the hex groups. Parsing reads hex digit pairs of either letter case. It throws
 * std::invalid_argument on a wrong length, a misplaced dash or a non-hex character. Formatting
 * always writes lowercase digits.
 */
#include <solvane/utils/core/Uuid.h>

#include <algorithm>
#include <stdexcept>

namespace solvane::utils::core {

namespace {

// Gives the value 0 to 15 of a hex digit, or -1 so that callers can reject any other character.
int hexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// These are the text indices of the four dashes in the 8-4-4-4-12 grouping, e.g. 8 falls right
// after the first eight digits.
bool isDashPosition(std::size_t i) noexcept { return i == 8 || i == 13 || i == 18 || i == 23; }

} // namespace

Uuid Uuid::fromRawData(const Bytes& bytes) noexcept
{
    Uuid uuid;
    uuid.bytes_ = bytes;
    return uuid;
}

Uuid Uuid::fromRawData(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != 16) {
        throw std::invalid_argument("a UUID takes 16 bytes, not " + std::to_string(bytes.size()));
    }
    Uuid uuid;
    std::copy(bytes.begin(), bytes.end(), uuid.bytes_.begin());
    return uuid;
}

Uuid Uuid::fromString(std::string_view text)
{
    if (text.size() != 36) {
        throw std::invalid_argument("not a UUID: \"" + std::string(text) + "\"");
    }
    Uuid uuid;
    std::size_t byte = 0;
    // i steps by 1 over a dash or by 2 over a digit pair, so the 32 digits of a valid string fill
    // exactly 16 bytes.
    for (std::size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-') {
                throw std::invalid_argument("not a UUID: \"" + std::string(text) + "\"");
            }
            ++i;
            continue;
        }
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0 || isDashPosition(i + 1)) {
            throw std::invalid_argument("not a UUID: \"" + std::string(text) + "\"");
        }
        // E.g. "a7" gives 10*16+7 = 167.
        uuid.bytes_[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return uuid;
}

bool Uuid::isNil() const noexcept
{
    return std::all_of(bytes_.begin(), bytes_.end(), [](std::uint8_t b) { return b == 0; });
}

std::string Uuid::toString() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // A dash goes before bytes 4, 6, 8 and 10, which matches the dash indices that fromString
        // checks.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        // The high nibble comes first, e.g. byte 0x3c becomes "3c".
        text.push_back(kDigits[bytes_[i] >> 4]);
        text.push_back(kDigits[bytes_[i] & 0x0F]);
    }
    return text;
}

} // namespace solvane::utils::core
