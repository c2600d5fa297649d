#include <solvane/utils/json/Decoder.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <unordered_set>

namespace solvane::utils::json::decoder {

namespace {

constexpr unsigned kKindShift = 28;
constexpr std::uint32_t kOffsetMask = (1u << kKindShift) - 1;
static_assert(Document::kMaxSize <= kOffsetMask, "an offset and a kind share 32 bits");

} // namespace

// One value in 12 bytes. Strings and numbers keep their text in the tree's text; arrays and
// objects keep their children side by side in the tree's nodes (an object's as key, value, key,
// value, ...). The location is worked out from the offset when asked for.
struct Node {
    std::uint32_t offsetAndKind = 0;
    std::uint32_t first = 0; // start of the text, index of the first child, or a boolean's value
    std::uint32_t count = 0; // length of the text, or number of child nodes

    static Node make(std::size_t offset, Kind kind, std::size_t first = 0, std::size_t count = 0) noexcept
    {
        return Node{static_cast<std::uint32_t>(offset) | (static_cast<std::uint32_t>(kind) << kKindShift),
                    static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count)};
    }
    Kind kind() const noexcept { return static_cast<Kind>(offsetAndKind >> kKindShift); }
    std::size_t offset() const noexcept { return offsetAndKind & kOffsetMask; }
};

namespace {

// Grows a block at a time: what it holds never moves, so growing copies nothing and needs no
// room for a second copy.
template <typename T>
class Blocks {
public:
    static constexpr std::size_t kBlockSize = 1024;

    std::size_t size() const noexcept { return size_; }
    T& operator[](std::size_t index) noexcept { return blocks_[index / kBlockSize][index % kBlockSize]; }
    const T& operator[](std::size_t index) const noexcept { return blocks_[index / kBlockSize][index % kBlockSize]; }

    void push(const T& value)
    {
        if (size_ == blocks_.size() * kBlockSize) {
            blocks_.push_back(std::make_unique<T[]>(kBlockSize));
        }
        (*this)[size_++] = value;
    }

    // Keeps the first `size` elements, and one spare block so that a size going to and fro
    // across a block's end does not allocate each time.
    void truncate(std::size_t size)
    {
        size_ = size;
        const std::size_t kept = size / kBlockSize + 1;
        if (blocks_.size() > kept) {
            blocks_.resize(kept);
        }
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

} // namespace

struct Tree {
    std::shared_ptr<const std::string> source;
    std::string text; // the strings, unescaped, and the numbers as written, one after another
    Blocks<Node> nodes; // every value but the root
    Blocks<std::uint32_t> lineStarts; // offset of each line's first byte, line 1 first
    Node root;
    std::optional<Location> rootLocation; // a root that stands somewhere else

    Location locate(std::size_t offset) const
    {
        std::size_t line = 0;
        std::size_t after = lineStarts.size();
        while (after - line > 1) {
            const std::size_t middle = line + (after - line) / 2;
            if (lineStarts[middle] <= offset) {
                line = middle;
            } else {
                after = middle;
            }
        }
        return Location(source, line + 1, offset - lineStarts[line] + 1, offset);
    }

    Location locationOf(const Node& node) const
    {
        if (&node == &root && rootLocation) {
            return *rootLocation;
        }
        return locate(node.offset());
    }

    std::string_view textOf(const Node& node) const { return std::string_view(text).substr(node.first, node.count); }
    const Node& child(const Node& node, std::size_t index) const { return nodes[node.first + index]; }
};

Location::Location(std::string source, std::size_t line, std::size_t column, std::size_t offset)
    : line(line), column(column), offset(offset), source_(std::make_shared<const std::string>(std::move(source)))
{
}

Location::Location(std::shared_ptr<const std::string> source, std::size_t line, std::size_t column,
                   std::size_t offset) noexcept
    : line(line), column(column), offset(offset), source_(std::move(source))
{
}

const std::string& Location::source() const noexcept
{
    static const std::string unnamed;
    return source_ ? *source_ : unnamed;
}

std::string Location::toString() const
{
    if (!known()) {
        return source();
    }
    return source() + ":" + std::to_string(line) + ":" + std::to_string(column);
}

Exception::Exception(const std::string& message, Location location)
    : std::runtime_error(message), location_(std::move(location))
{
}

Exception::~Exception() = default;

std::string Exception::describe() const
{
    const std::string where = location_.toString();
    return where.empty() ? std::string(what()) : where + ": " + what();
}

namespace {

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::kNull:
        return "null";
    case Kind::kBoolean:
        return "a boolean";
    case Kind::kNumber:
        return "a number";
    case Kind::kString:
        return "a string";
    case Kind::kArray:
        return "an array";
    case Kind::kObject:
        return "an object";
    }
    return "a value";
}

[[noreturn]] void wrongKind(const Tree& tree, const Node& node, const char* expected)
{
    throw Exception(std::string("expected ") + expected + ", found " + kindName(node.kind()), tree.locationOf(node));
}

void appendQuoted(std::string& out, std::string_view text);

// The keys of one object so far, to refuse a repeated one. Most objects are small: their keys
// are compared one by one, and only a larger object gets a hash set.
class KeySet {
public:
    // False when the key is there already.
    bool insert(std::string_view key)
    {
        if (large_.empty()) {
            if (std::find(small_.begin(), small_.begin() + smallSize_, key) != small_.begin() + smallSize_) {
                return false;
            }
            if (smallSize_ < small_.size()) {
                small_[smallSize_++] = key;
                return true;
            }
            large_.insert(small_.begin(), small_.end());
        }
        return large_.insert(key).second;
    }

private:
    std::array<std::string_view, 8> small_;
    std::size_t smallSize_ = 0;
    std::unordered_set<std::string_view> large_;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads a document into a tree. The children of the arrays and objects being read wait in
// pending_, and move into the tree side by side when their parent ends.
class Parser {
public:
    Parser(std::string_view text, Tree& tree) : text_(text), tree_(tree)
    {
        // No string or number is longer than as written, so the text never moves while keys
        // refer into it.
        tree_.text.reserve(text.size());
        // RFC 8259 lets a reader skip a byte-order mark at the start. Offsets stay those of
        // the text; columns of the first line count from after the mark, as an editor shows them.
        if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            pos_ = kByteOrderMark.size();
            lineStart_ = pos_;
        }
        tree_.lineStarts.push(static_cast<std::uint32_t>(pos_));
    }

    void parseDocument()
    {
        skipWhitespace();
        tree_.root = parseValue(0);
        skipWhitespace();
        if (pos_ != text_.size()) {
            fail("unexpected text after the JSON value");
        }
        tree_.text.shrink_to_fit();
    }

private:
    Location at(std::size_t offset) const { return Location(tree_.source, line_, offset - lineStart_ + 1, offset); }
    Location here() const { return at(pos_); }

    [[noreturn]] void fail(const std::string& message) const { throw Exception(message, here()); }

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }

    void skipWhitespace()
    {
        while (!atEnd()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++pos_;
                ++line_;
                lineStart_ = pos_;
                tree_.lineStarts.push(static_cast<std::uint32_t>(pos_));
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    void expectLiteral(std::string_view literal)
    {
        if (text_.substr(pos_, literal.size()) != literal) {
            fail("invalid literal");
        }
        pos_ += literal.size();
    }

    Node parseValue(std::size_t depth)
    {
        if (depth >= Document::kMaxDepth) {
            fail("JSON nested too deeply");
        }
        const std::size_t offset = pos_;
        switch (peek()) {
        case '{':
            return parseObject(depth);
        case '[':
            return parseArray(depth);
        case '"':
            return parseStringNode();
        case 't':
            expectLiteral("true");
            return Node::make(offset, Kind::kBoolean, 1);
        case 'f':
            expectLiteral("false");
            return Node::make(offset, Kind::kBoolean, 0);
        case 'n':
            expectLiteral("null");
            return Node::make(offset, Kind::kNull);
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
                const std::size_t start = tree_.text.size();
                tree_.text.append(parseNumber());
                return Node::make(offset, Kind::kNumber, start, tree_.text.size() - start);
            }
            if (atEnd()) {
                fail("unexpected end of JSON");
            }
            fail("unexpected character");
        }
    }

    Node parseStringNode()
    {
        const std::size_t offset = pos_;
        const std::size_t start = tree_.text.size();
        parseString(tree_.text);
        return Node::make(offset, Kind::kString, start, tree_.text.size() - start);
    }

    // Moves the children waiting from `first` on into the tree, side by side.
    Node adoptPending(std::size_t offset, Kind kind, std::size_t first)
    {
        const std::size_t start = tree_.nodes.size();
        for (std::size_t i = first; i < pending_.size(); ++i) {
            tree_.nodes.push(pending_[i]);
        }
        const std::size_t count = pending_.size() - first;
        pending_.truncate(first);
        return Node::make(offset, kind, start, count);
    }

    Node parseObject(std::size_t depth)
    {
        const std::size_t offset = pos_;
        ++pos_;
        skipWhitespace();
        if (peek() == '}') {
            ++pos_;
            return Node::make(offset, Kind::kObject);
        }
        const std::size_t first = pending_.size();
        // Which member of a repeated key counts would be a guess: a repeated key is an error.
        KeySet keys;
        for (;;) {
            skipWhitespace();
            if (peek() != '"') {
                fail("expected a member name in quotes");
            }
            const Node key = parseStringNode();
            if (!keys.insert(tree_.textOf(key))) {
                // A key holds no line break: it is on the current line.
                throw Exception("duplicate key " + quoted(tree_.textOf(key)), at(key.offset()));
            }
            pending_.push(key);
            skipWhitespace();
            if (peek() != ':') {
                fail("expected ':' after the member name");
            }
            ++pos_;
            skipWhitespace();
            pending_.push(parseValue(depth + 1));
            skipWhitespace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return adoptPending(offset, Kind::kObject, first);
            }
            fail("expected ',' or '}' in an object");
        }
    }

    Node parseArray(std::size_t depth)
    {
        const std::size_t offset = pos_;
        ++pos_;
        skipWhitespace();
        if (peek() == ']') {
            ++pos_;
            return Node::make(offset, Kind::kArray);
        }
        const std::size_t first = pending_.size();
        for (;;) {
            skipWhitespace();
            pending_.push(parseValue(depth + 1));
            skipWhitespace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return adoptPending(offset, Kind::kArray, first);
            }
            fail("expected ',' or ']' in an array");
        }
    }

    std::string_view parseNumber()
    {
        const std::size_t start = pos_;
        if (peek() == '-') {
            ++pos_;
        }
        if (peek() == '0') {
            ++pos_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9') {
                ++pos_;
            }
        } else {
            fail("invalid number");
        }
        if (peek() == '.') {
            ++pos_;
            if (!(peek() >= '0' && peek() <= '9')) {
                fail("invalid number");
            }
            while (peek() >= '0' && peek() <= '9') {
                ++pos_;
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') {
                ++pos_;
            }
            if (!(peek() >= '0' && peek() <= '9')) {
                fail("invalid number");
            }
            while (peek() >= '0' && peek() <= '9') {
                ++pos_;
            }
        }
        return text_.substr(start, pos_ - start);
    }

    unsigned readHex4()
    {
        if (text_.size() - pos_ < 4) {
            fail("incomplete \\u escape");
        }
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                fail("invalid \\u escape");
            }
        }
        return value;
    }

    static void appendUtf8(std::string& out, unsigned codePoint)
    {
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }

    // Copies one UTF-8 sequence, checking its form (no overlongs, no surrogates, at most U+10FFFF).
    void copyUtf8(std::string& out)
    {
        const auto lead = static_cast<unsigned char>(text_[pos_]);
        std::size_t length = 0;
        unsigned codePoint = 0;
        unsigned minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        } else {
            fail("invalid UTF-8 in a string");
        }
        if (text_.size() - pos_ < length) {
            fail("invalid UTF-8 in a string");
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text_[pos_ + i]);
            if ((next & 0xC0) != 0x80) {
                fail("invalid UTF-8 in a string");
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            fail("invalid UTF-8 in a string");
        }
        out.append(text_.substr(pos_, length));
        pos_ += length;
    }

    // Appends the string's text, unescaped.
    void parseString(std::string& out)
    {
        ++pos_; // opening quote
        for (;;) {
            if (atEnd()) {
                fail("unterminated string");
            }
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return;
            }
            if (c < 0x20) {
                fail("control character in a string");
            }
            if (c >= 0x80) {
                copyUtf8(out);
                continue;
            }
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                ++pos_;
                continue;
            }
            ++pos_;
            if (atEnd()) {
                fail("unterminated string");
            }
            const char escape = text_[pos_++];
            switch (escape) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                unsigned codePoint = readHex4();
                if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                    if (text_.substr(pos_, 2) != "\\u") {
                        fail("unpaired surrogate in a \\u escape");
                    }
                    pos_ += 2;
                    const unsigned low = readHex4();
                    if (low < 0xDC00 || low > 0xDFFF) {
                        fail("unpaired surrogate in a \\u escape");
                    }
                    codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
                    fail("unpaired surrogate in a \\u escape");
                }
                appendUtf8(out, codePoint);
                break;
            }
            default:
                fail("invalid escape in a string");
            }
        }
    }

    std::string_view text_;
    Tree& tree_;
    Blocks<Node> pending_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStart_ = 0;
};

// How a message shows a text of the document: a number may have millions of digits and a string
// millions of bytes, so beyond kShownBytes only its head and its length are shown.
constexpr std::size_t kShownBytes = 64;

std::string lengthNote(std::string_view text) { return "... (" + std::to_string(text.size()) + " bytes)"; }

// The part of the text that a message shows: all of it, or its first kShownBytes bytes cut where a
// character begins.
std::string_view shownHead(std::string_view text)
{
    if (text.size() <= kShownBytes) {
        return text;
    }
    std::size_t cut = kShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

std::string shownNumber(std::string_view text)
{
    if (text.size() <= kShownBytes) {
        return std::string(text);
    }
    return std::string(shownHead(text)) + lengthNote(text);
}

// The text is the number's, or a part of the duration string's.
long double parseLongDouble(std::string_view text, const Tree& tree, const Node& node)
{
    long double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        throw Exception("number out of range: " + shownNumber(text), tree.locationOf(node));
    }
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
        throw Exception("invalid number: " + shownNumber(text), tree.locationOf(node));
    }
    return value;
}

// Whether a number text whose value from_chars found out of range for a double is at least 1,
// so that it overflowed rather than underflowed: from_chars leaves the value alone for both. The
// text has passed the JSON grammar. Decided by the power of ten of the leading nonzero digit;
// the exponent saturates far beyond any text's length, which keeps the sum's sign right.
bool atLeastOne(std::string_view text)
{
    constexpr std::int64_t kSaturation = 1'000'000'000'000'000;
    std::size_t i = text.empty() || text.front() != '-' ? 0 : 1;
    std::int64_t digitsBeforePoint = 0;
    std::int64_t digitsBeforeLeading = 0;
    bool pastPoint = false;
    bool leadingFound = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            pastPoint = true;
            continue;
        }
        if (!pastPoint) {
            ++digitsBeforePoint;
        }
        if (!leadingFound) {
            if (text[i] != '0') {
                leadingFound = true;
            } else {
                ++digitsBeforeLeading;
            }
        }
    }
    if (!leadingFound) {
        return false; // zero
    }
    std::int64_t exponent = 0;
    bool negativeExponent = false;
    if (i < text.size()) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        for (; i < text.size() && exponent < kSaturation; ++i) {
            exponent = exponent * 10 + (text[i] - '0');
        }
    }
    const std::int64_t leadingPower = digitsBeforePoint - 1 - digitsBeforeLeading;
    return leadingPower + (negativeExponent ? -exponent : exponent) >= 0;
}

// A number text that passed the JSON grammar, read as a whole number: its sign and its
// magnitude, or no magnitude when that passes 2^64 - 1. Decided from the digits and the
// exponent as written, so that no rounding makes a fraction whole or a whole number too large;
// a huge exponent costs nothing, as the digits are never spelled out.
struct WholeNumber {
    bool negative = false;
    std::optional<std::uint64_t> magnitude;
};

std::optional<WholeNumber> wholeNumber(std::string_view text)
{
    // Beyond any power of ten that a document of at most kMaxSize bytes can cancel.
    constexpr std::int64_t kSaturation = 1'000'000'000'000'000;
    WholeNumber result;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        result.negative = true;
        ++i;
    }
    const std::size_t mantissaStart = i;
    std::size_t mantissaEnd = i;
    while (mantissaEnd < text.size() && text[mantissaEnd] != 'e' && text[mantissaEnd] != 'E') {
        ++mantissaEnd;
    }
    const std::string_view mantissa = text.substr(mantissaStart, mantissaEnd - mantissaStart);
    const std::size_t point = mantissa.find('.');
    const std::string_view integerDigits = mantissa.substr(0, point);
    const std::string_view fractionDigits =
        point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);

    std::int64_t exponent = 0;
    if (mantissaEnd < text.size()) {
        std::size_t e = mantissaEnd + 1;
        bool negativeExponent = false;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
            negativeExponent = text[e] == '-';
            ++e;
        }
        for (; e < text.size() && exponent < kSaturation; ++e) {
            exponent = exponent * 10 + (text[e] - '0');
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }

    // The significant digits, integer and fraction part as one, without leading or trailing
    // zeros; the value is digits x 10^power.
    std::int64_t power = exponent - static_cast<std::int64_t>(fractionDigits.size());
    const auto digitAt = [&](std::size_t index) {
        return index < integerDigits.size() ? integerDigits[index] : fractionDigits[index - integerDigits.size()];
    };
    const std::size_t total = integerDigits.size() + fractionDigits.size();
    std::size_t first = 0;
    while (first < total && digitAt(first) == '0') {
        ++first;
    }
    if (first == total) {
        return WholeNumber{false, 0}; // zero, whatever its sign and exponent
    }
    std::size_t last = total;
    while (digitAt(last - 1) == '0') {
        --last;
        ++power;
    }
    // A last digit other than zero makes the digits indivisible by ten: whole only without
    // a negative power.
    if (power < 0) {
        return std::nullopt;
    }
    const std::size_t count = last - first;
    // More than 20 digits is beyond 2^64 - 1 (20 digits); up to 20, the sums below tell.
    if (static_cast<std::int64_t>(count) + power > 20) {
        return result;
    }
    std::uint64_t magnitude = 0;
    for (std::size_t index = first; index < last; ++index) {
        const auto digit = static_cast<std::uint64_t>(digitAt(index) - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return result;
        }
        magnitude = magnitude * 10 + digit;
    }
    for (std::int64_t p = 0; p < power; ++p) {
        if (magnitude > std::numeric_limits<std::uint64_t>::max() / 10) {
            return result;
        }
        magnitude *= 10;
    }
    result.magnitude = magnitude;
    return result;
}

struct DurationUnit {
    std::string_view suffix;
    long double nanoseconds;
};

constexpr DurationUnit kDurationUnits[] = {
    {"ns", 1.0L}, {"us", 1e3L}, {"\xC2\xB5s", 1e3L}, {"ms", 1e6L}, {"s", 1e9L}, {"min", 60e9L}, {"h", 3600e9L},
};

void appendText(std::string& out, const Tree& tree, const Node& node);

// A scalar as JSON text, for messages: a number as written, a string as quoted() gives it; a
// long one by its head and its length.
std::string shown(const Tree& tree, const Node& node)
{
    if (node.kind() == Kind::kNumber) {
        return shownNumber(tree.textOf(node));
    }
    if (node.kind() == Kind::kString) {
        return quoted(tree.textOf(node));
    }
    std::string out;
    appendText(out, tree, node);
    return out;
}

std::chrono::nanoseconds checkedNanoseconds(long double nanoseconds, const Tree& tree, const Node& node)
{
    // 2^63 is exact in long double; the rounded result must lie in [-2^63, 2^63).
    constexpr long double kLimit = 9223372036854775808.0L;
    if (!std::isfinite(nanoseconds)) {
        throw Exception("duration out of range: " + shown(tree, node), tree.locationOf(node));
    }
    const long double rounded = std::nearbyint(nanoseconds);
    if (rounded >= kLimit || rounded < -kLimit) {
        throw Exception("duration out of range: " + shown(tree, node), tree.locationOf(node));
    }
    return std::chrono::nanoseconds(static_cast<std::int64_t>(rounded));
}

void appendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out.push_back(kHex[(c >> 4) & 0xF]);
                out.push_back(kHex[c & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
}

void appendQuoted(std::string& out, std::string_view text)
{
    out.push_back('"');
    appendEscaped(out, text);
    out.push_back('"');
}

void appendText(std::string& out, const Tree& tree, const Node& node)
{
    switch (node.kind()) {
    case Kind::kNull:
        out += "null";
        break;
    case Kind::kBoolean:
        out += node.first != 0 ? "true" : "false";
        break;
    case Kind::kNumber:
        out += tree.textOf(node);
        break;
    case Kind::kString:
        appendQuoted(out, tree.textOf(node));
        break;
    case Kind::kArray:
        out.push_back('[');
        for (std::size_t i = 0; i < node.count; ++i) {
            if (i != 0) {
                out.push_back(',');
            }
            appendText(out, tree, tree.child(node, i));
        }
        out.push_back(']');
        break;
    case Kind::kObject:
        out.push_back('{');
        for (std::size_t i = 0; i < node.count; i += 2) {
            if (i != 0) {
                out.push_back(',');
            }
            appendQuoted(out, tree.textOf(tree.child(node, i)));
            out.push_back(':');
            appendText(out, tree, tree.child(node, i + 1));
        }
        out.push_back('}');
        break;
    }
}

} // namespace

std::string escaped(std::string_view text)
{
    std::string out;
    appendEscaped(out, shownHead(text));
    if (text.size() > kShownBytes) {
        out += lengthNote(text);
    }
    return out;
}

std::string quoted(std::string_view text)
{
    std::string out;
    appendQuoted(out, shownHead(text));
    if (text.size() > kShownBytes) {
        out += lengthNote(text);
    }
    return out;
}

Kind Value::kind() const noexcept { return node_->kind(); }
Location Value::location() const { return tree_->locationOf(*node_); }

std::string_view Value::asString() const
{
    if (node_->kind() != Kind::kString) {
        wrongKind(*tree_, *node_, "a string");
    }
    return tree_->textOf(*node_);
}

bool Value::asBoolean() const
{
    if (node_->kind() != Kind::kBoolean) {
        wrongKind(*tree_, *node_, "a boolean");
    }
    return node_->first != 0;
}

double Value::asDouble() const
{
    if (node_->kind() != Kind::kNumber) {
        wrongKind(*tree_, *node_, "a number");
    }
    const std::string_view text = tree_->textOf(*node_);
    // Straight to double: through a wider type first, the value is rounded twice and can land
    // one unit off the nearest double.
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ptr != text.data() + text.size() ||
        (result.ec != std::errc() && result.ec != std::errc::result_out_of_range)) {
        throw Exception("invalid number: " + shownNumber(text), location());
    }
    if (result.ec == std::errc::result_out_of_range) {
        if (atLeastOne(text)) {
            throw Exception("number out of range: " + shownNumber(text), location());
        }
        // Rounds to zero: a zero of the text's sign.
        value = text.front() == '-' ? -0.0 : 0.0;
    }
    if (!std::isfinite(value)) {
        throw Exception("invalid number: " + shownNumber(text), location());
    }
    return value;
}

std::int64_t Value::asInteger() const
{
    if (node_->kind() != Kind::kNumber) {
        wrongKind(*tree_, *node_, "a number");
    }
    const std::string_view text = tree_->textOf(*node_);
    const std::optional<WholeNumber> whole = wholeNumber(text);
    if (!whole) {
        throw Exception("expected a whole number, found " + shownNumber(text), location());
    }
    // The magnitude of the smallest int64 is one more than that of the largest.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) +
                                (whole->negative ? 1u : 0u);
    if (!whole->magnitude || *whole->magnitude > limit) {
        throw Exception("number out of range: " + shownNumber(text), location());
    }
    if (whole->negative) {
        // -(m - 1) - 1 stays in range for m = 2^63.
        return -static_cast<std::int64_t>(*whole->magnitude - 1) - 1;
    }
    return static_cast<std::int64_t>(*whole->magnitude);
}

Object Value::asObject() const
{
    if (node_->kind() != Kind::kObject) {
        wrongKind(*tree_, *node_, "an object");
    }
    return Object(tree_, node_);
}

Array Value::asArray() const
{
    if (node_->kind() != Kind::kArray) {
        wrongKind(*tree_, *node_, "an array");
    }
    return Array(tree_, node_);
}

std::chrono::nanoseconds Value::asDuration(std::chrono::nanoseconds unit) const
{
    if (unit.count() <= 0) {
        throw Exception("duration unit must be positive", location());
    }
    if (node_->kind() == Kind::kNumber) {
        const long double count = parseLongDouble(tree_->textOf(*node_), *tree_, *node_);
        return checkedNanoseconds(count * static_cast<long double>(unit.count()), *tree_, *node_);
    }
    if (node_->kind() != Kind::kString) {
        wrongKind(*tree_, *node_, "a duration (a number or a string with a unit)");
    }
    const std::string_view text = tree_->textOf(*node_);
    std::size_t numberEnd = 0;
    while (numberEnd < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[numberEnd])) || text[numberEnd] == '.' ||
            text[numberEnd] == '-' || text[numberEnd] == '+' ||
            ((text[numberEnd] == 'e' || text[numberEnd] == 'E') && numberEnd > 0 && numberEnd + 1 < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[numberEnd + 1])) || text[numberEnd + 1] == '-' ||
              text[numberEnd + 1] == '+')))) {
        ++numberEnd;
    }
    std::string_view number = text.substr(0, numberEnd);
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
    }
    if (number.empty()) {
        throw Exception("invalid duration: " + shown(*tree_, *node_), location());
    }
    const long double count = parseLongDouble(number, *tree_, *node_);
    std::size_t suffixStart = numberEnd;
    while (suffixStart < text.size() && text[suffixStart] == ' ') {
        ++suffixStart;
    }
    const std::string_view suffix = text.substr(suffixStart);
    for (const DurationUnit& candidate : kDurationUnits) {
        if (suffix == candidate.suffix) {
            return checkedNanoseconds(count * candidate.nanoseconds, *tree_, *node_);
        }
    }
    throw Exception("invalid duration unit in " + shown(*tree_, *node_) + " (ns, us, ms, s, min, h)", location());
}

std::string Value::toText() const
{
    std::string out;
    appendText(out, *tree_, *node_);
    return out;
}

Location Object::location() const { return tree_->locationOf(*node_); }
std::size_t Object::size() const noexcept { return node_->count / 2; }

Member Object::member(std::size_t index) const
{
    if (index >= size()) {
        throw Exception("member index out of range", location());
    }
    const Node& key = tree_->child(*node_, 2 * index);
    return Member{tree_->textOf(key), tree_->locationOf(key), Value(tree_, &tree_->child(*node_, 2 * index + 1))};
}

Location Array::location() const { return tree_->locationOf(*node_); }
std::size_t Array::size() const noexcept { return node_->count; }

Value Array::at(std::size_t index) const
{
    if (index >= size()) {
        throw Exception("array index out of range", location());
    }
    return Value(tree_, &tree_->child(*node_, index));
}

Document Document::parse(std::string_view text, std::string source)
{
    if (text.size() > kMaxSize) {
        throw Exception("JSON document too large", Location(std::move(source)));
    }
    auto tree = std::make_unique<Tree>();
    tree->source = std::make_shared<const std::string>(std::move(source));
    Parser(text, *tree).parseDocument();
    return Document(std::move(tree));
}

Document Document::parseFile(const std::string& path)
{
    // A directory opens as a stream whose size reads as enormous; other files that are not
    // regular (a pipe, a device) cannot seek, so they are read as a stream and bounded below.
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(path, statusError);
    if (std::filesystem::is_directory(status)) {
        throw Exception("a directory, not a regular file", Location(path));
    }
    const bool regular = std::filesystem::is_regular_file(status);
    std::ifstream file(path, regular ? std::ios::binary | std::ios::ate : std::ios::binary);
    if (!file) {
        throw Exception("cannot open the file", Location(path));
    }
    std::string text;
    if (regular) {
        // A regular file too large is refused before it is read.
        const std::streamoff size = file.tellg();
        if (size > static_cast<std::streamoff>(kMaxSize)) {
            throw Exception("JSON document too large", Location(path));
        }
        file.seekg(0);
        if (size > 0) {
            text.reserve(static_cast<std::size_t>(size));
        }
    }
    char buffer[65536];
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (text.size() > kMaxSize) {
            throw Exception("JSON document too large", Location(path));
        }
    }
    if (file.bad()) {
        throw Exception("cannot read the file", Location(path));
    }
    return parse(text, path);
}

Document Document::emptyObjectAt(Location location)
{
    auto tree = std::make_unique<Tree>();
    tree->root = Node::make(0, Kind::kObject);
    tree->rootLocation = std::move(location);
    return Document(std::move(tree));
}

Document::Document(std::unique_ptr<Tree> tree) noexcept : tree_(std::move(tree)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Value Document::root() const noexcept { return Value(tree_.get(), &tree_->root); }

} // namespace solvane::utils::json::decoder
