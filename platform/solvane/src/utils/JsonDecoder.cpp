#include <solvane/utils/json/Decoder.h>

#include <charconv>
#include <cmath>
#include <cctype>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace solvane::utils::json::decoder {

struct MemberNode;

struct Node {
    Kind kind = Kind::kNull;
    Location location;
    bool boolean = false;
    std::string text; // the string, or the number as written
    std::vector<Node> items;
    std::vector<MemberNode> members;
};

struct MemberNode {
    std::string key;
    Location keyLocation;
    Node value;
};

struct Document::Storage {
    Node root;
};

std::string Location::toString() const
{
    if (!known()) {
        return source;
    }
    return source + ":" + std::to_string(line) + ":" + std::to_string(column);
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

[[noreturn]] void wrongKind(const Node& node, const char* expected)
{
    throw Exception(std::string("expected ") + expected + ", found " + kindName(node.kind), node.location);
}

void appendQuoted(std::string& out, const std::string& text);

class Parser {
public:
    Parser(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {}

    Node parseDocument()
    {
        skipWhitespace();
        Node root = parseValue(0);
        skipWhitespace();
        if (pos_ != text_.size()) {
            fail("unexpected text after the JSON value");
        }
        return root;
    }

private:
    Location here() const { return Location{source_, line_, pos_ - lineStart_ + 1, pos_}; }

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
        Node node;
        node.location = here();
        switch (peek()) {
        case '{':
            node.kind = Kind::kObject;
            parseObject(node, depth);
            break;
        case '[':
            node.kind = Kind::kArray;
            parseArray(node, depth);
            break;
        case '"':
            node.kind = Kind::kString;
            node.text = parseString();
            break;
        case 't':
            expectLiteral("true");
            node.kind = Kind::kBoolean;
            node.boolean = true;
            break;
        case 'f':
            expectLiteral("false");
            node.kind = Kind::kBoolean;
            break;
        case 'n':
            expectLiteral("null");
            break;
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
                node.kind = Kind::kNumber;
                node.text = parseNumber();
            } else if (atEnd()) {
                fail("unexpected end of JSON");
            } else {
                fail("unexpected character");
            }
        }
        return node;
    }

    void parseObject(Node& node, std::size_t depth)
    {
        ++pos_;
        skipWhitespace();
        if (peek() == '}') {
            ++pos_;
            return;
        }
        // Which member of a repeated key counts would be a guess: a repeated key is an error.
        std::set<std::string> keys;
        for (;;) {
            skipWhitespace();
            if (peek() != '"') {
                fail("expected a member name in quotes");
            }
            MemberNode member;
            member.keyLocation = here();
            member.key = parseString();
            if (!keys.insert(member.key).second) {
                std::string message = "duplicate key ";
                appendQuoted(message, member.key);
                throw Exception(message, member.keyLocation);
            }
            skipWhitespace();
            if (peek() != ':') {
                fail("expected ':' after the member name");
            }
            ++pos_;
            skipWhitespace();
            member.value = parseValue(depth + 1);
            node.members.push_back(std::move(member));
            skipWhitespace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return;
            }
            fail("expected ',' or '}' in an object");
        }
    }

    void parseArray(Node& node, std::size_t depth)
    {
        ++pos_;
        skipWhitespace();
        if (peek() == ']') {
            ++pos_;
            return;
        }
        for (;;) {
            skipWhitespace();
            node.items.push_back(parseValue(depth + 1));
            skipWhitespace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return;
            }
            fail("expected ',' or ']' in an array");
        }
    }

    std::string parseNumber()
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
        return std::string(text_.substr(start, pos_ - start));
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

    std::string parseString()
    {
        ++pos_; // opening quote
        std::string out;
        for (;;) {
            if (atEnd()) {
                fail("unterminated string");
            }
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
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
    std::string source_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStart_ = 0;
};

long double parseLongDouble(std::string_view text, const Location& location)
{
    long double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        throw Exception("number out of range: " + std::string(text), location);
    }
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
        throw Exception("invalid number: " + std::string(text), location);
    }
    return value;
}

struct DurationUnit {
    std::string_view suffix;
    long double nanoseconds;
};

constexpr DurationUnit kDurationUnits[] = {
    {"ns", 1.0L}, {"us", 1e3L}, {"\xC2\xB5s", 1e3L}, {"ms", 1e6L}, {"s", 1e9L}, {"min", 60e9L}, {"h", 3600e9L},
};

void appendText(std::string& out, const Node& node);

// A scalar as JSON text, for messages: a string quoted and escaped, so that a NUL or a line
// break in it neither cuts nor breaks the message.
std::string shown(const Node& node)
{
    std::string out;
    appendText(out, node);
    return out;
}

std::chrono::nanoseconds checkedNanoseconds(long double nanoseconds, const Node& node)
{
    // 2^63 is exact in long double; the rounded result must lie in [-2^63, 2^63).
    constexpr long double kLimit = 9223372036854775808.0L;
    if (!std::isfinite(nanoseconds)) {
        throw Exception("duration out of range: " + shown(node), node.location);
    }
    const long double rounded = std::nearbyint(nanoseconds);
    if (rounded >= kLimit || rounded < -kLimit) {
        throw Exception("duration out of range: " + shown(node), node.location);
    }
    return std::chrono::nanoseconds(static_cast<std::int64_t>(rounded));
}

void appendQuoted(std::string& out, const std::string& text)
{
    out.push_back('"');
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
    out.push_back('"');
}

void appendText(std::string& out, const Node& node)
{
    switch (node.kind) {
    case Kind::kNull:
        out += "null";
        break;
    case Kind::kBoolean:
        out += node.boolean ? "true" : "false";
        break;
    case Kind::kNumber:
        out += node.text;
        break;
    case Kind::kString:
        appendQuoted(out, node.text);
        break;
    case Kind::kArray:
        out.push_back('[');
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            if (i != 0) {
                out.push_back(',');
            }
            appendText(out, node.items[i]);
        }
        out.push_back(']');
        break;
    case Kind::kObject:
        out.push_back('{');
        for (std::size_t i = 0; i < node.members.size(); ++i) {
            if (i != 0) {
                out.push_back(',');
            }
            appendQuoted(out, node.members[i].key);
            out.push_back(':');
            appendText(out, node.members[i].value);
        }
        out.push_back('}');
        break;
    }
}

} // namespace

Kind Value::kind() const noexcept { return node_->kind; }
const Location& Value::location() const noexcept { return node_->location; }

std::string_view Value::asString() const
{
    if (node_->kind != Kind::kString) {
        wrongKind(*node_, "a string");
    }
    return node_->text;
}

bool Value::asBoolean() const
{
    if (node_->kind != Kind::kBoolean) {
        wrongKind(*node_, "a boolean");
    }
    return node_->boolean;
}

double Value::asDouble() const
{
    if (node_->kind != Kind::kNumber) {
        wrongKind(*node_, "a number");
    }
    const long double value = parseLongDouble(node_->text, node_->location);
    if (std::fabs(value) > static_cast<long double>(std::numeric_limits<double>::max())) {
        throw Exception("number out of range: " + node_->text, node_->location);
    }
    return static_cast<double>(value);
}

std::int64_t Value::asInteger() const
{
    if (node_->kind != Kind::kNumber) {
        wrongKind(*node_, "a number");
    }
    const std::string& text = node_->text;
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc() && result.ptr == text.data() + text.size()) {
        return value;
    }
    if (result.ec == std::errc::result_out_of_range) {
        throw Exception("number out of range: " + text, node_->location);
    }
    // "1e3" or "2.0": whole numbers written another way
    const long double whole = parseLongDouble(text, node_->location);
    if (whole != std::trunc(whole)) {
        throw Exception("expected a whole number, found " + text, node_->location);
    }
    if (whole >= 9223372036854775808.0L || whole < -9223372036854775808.0L) {
        throw Exception("number out of range: " + text, node_->location);
    }
    return static_cast<std::int64_t>(whole);
}

Object Value::asObject() const
{
    if (node_->kind != Kind::kObject) {
        wrongKind(*node_, "an object");
    }
    return Object(node_);
}

Array Value::asArray() const
{
    if (node_->kind != Kind::kArray) {
        wrongKind(*node_, "an array");
    }
    return Array(node_);
}

std::chrono::nanoseconds Value::asDuration(std::chrono::nanoseconds unit) const
{
    if (unit.count() <= 0) {
        throw Exception("duration unit must be positive", node_->location);
    }
    if (node_->kind == Kind::kNumber) {
        const long double count = parseLongDouble(node_->text, node_->location);
        return checkedNanoseconds(count * static_cast<long double>(unit.count()), *node_);
    }
    if (node_->kind != Kind::kString) {
        wrongKind(*node_, "a duration (a number or a string with a unit)");
    }
    const std::string& text = node_->text;
    std::size_t numberEnd = 0;
    while (numberEnd < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[numberEnd])) || text[numberEnd] == '.' ||
            text[numberEnd] == '-' || text[numberEnd] == '+' ||
            ((text[numberEnd] == 'e' || text[numberEnd] == 'E') && numberEnd > 0 && numberEnd + 1 < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[numberEnd + 1])) || text[numberEnd + 1] == '-' ||
              text[numberEnd + 1] == '+')))) {
        ++numberEnd;
    }
    std::string_view number(text.data(), numberEnd);
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
    }
    if (number.empty()) {
        throw Exception("invalid duration: " + shown(*node_), node_->location);
    }
    const long double count = parseLongDouble(number, node_->location);
    std::size_t suffixStart = numberEnd;
    while (suffixStart < text.size() && text[suffixStart] == ' ') {
        ++suffixStart;
    }
    const std::string_view suffix = std::string_view(text).substr(suffixStart);
    for (const DurationUnit& candidate : kDurationUnits) {
        if (suffix == candidate.suffix) {
            return checkedNanoseconds(count * candidate.nanoseconds, *node_);
        }
    }
    throw Exception("invalid duration unit in " + shown(*node_) + " (ns, us, ms, s, min, h)", node_->location);
}

std::string Value::toText() const
{
    std::string out;
    appendText(out, *node_);
    return out;
}

const Location& Object::location() const noexcept { return node_->location; }
std::size_t Object::size() const noexcept { return node_->members.size(); }

Member Object::member(std::size_t index) const
{
    if (index >= node_->members.size()) {
        throw Exception("member index out of range", node_->location);
    }
    const MemberNode& member = node_->members[index];
    return Member{member.key, member.keyLocation, Value(&member.value)};
}

const Location& Array::location() const noexcept { return node_->location; }
std::size_t Array::size() const noexcept { return node_->items.size(); }

Value Array::at(std::size_t index) const
{
    if (index >= node_->items.size()) {
        throw Exception("array index out of range", node_->location);
    }
    return Value(&node_->items[index]);
}

Document Document::parse(std::string_view text, std::string source)
{
    if (text.size() > kMaxSize) {
        throw Exception("JSON document too large", Location{source, 0, 0, 0});
    }
    auto storage = std::make_unique<Storage>();
    storage->root = Parser(text, std::move(source)).parseDocument();
    return Document(std::move(storage));
}

Document Document::parseFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw Exception("cannot open the file", Location{path, 0, 0, 0});
    }
    std::string text;
    char buffer[65536];
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (text.size() > kMaxSize) {
            throw Exception("JSON document too large", Location{path, 0, 0, 0});
        }
    }
    if (file.bad()) {
        throw Exception("cannot read the file", Location{path, 0, 0, 0});
    }
    return parse(text, path);
}

Document Document::emptyObjectAt(Location location)
{
    auto storage = std::make_unique<Storage>();
    storage->root.kind = Kind::kObject;
    storage->root.location = std::move(location);
    return Document(std::move(storage));
}

Document::Document(std::unique_ptr<Storage> storage) noexcept : storage_(std::move(storage)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Value Document::root() const noexcept { return Value(&storage_->root); }

} // namespace solvane::utils::json::decoder
