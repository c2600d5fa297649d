#pragma once

#include <solvane/Export.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The platform's JSON configuration reader. Every value knows where it stood in its document,
// object members keep their document order (a key occurs at most once in an object), and every
// failure is a decoder::Exception that names the location.
namespace solvane::utils::json::decoder {

struct SOLVANE_UTILS_API Location {
    Location() = default;
    // A place in the named document; line 0 when the place within it is unknown.
    explicit Location(std::string source, std::size_t line = 0, std::size_t column = 0, std::size_t offset = 0);
    Location(std::shared_ptr<const std::string> source, std::size_t line, std::size_t column,
             std::size_t offset) noexcept;

    // The file name or another name given to the document.
    const std::string& source() const noexcept;
    std::size_t line = 0; // 1-based; 0 when unknown
    std::size_t column = 0; // 1-based, in bytes
    std::size_t offset = 0; // 0-based byte offset

    bool known() const noexcept { return line != 0; }
    // "<source>:<line>:<column>"
    std::string toString() const;

private:
    // Every location of one document shares its name.
    std::shared_ptr<const std::string> source_;
};

// The text as a JSON string literal, for messages: a NUL or a line break in a name neither cuts
// nor breaks the message. A text of more than 64 bytes, which may come from outside and be
// megabytes long, by its first 64 bytes (cut where a character begins) and its length:
// "GGGG..."... (1048576 bytes).
SOLVANE_UTILS_API std::string quoted(std::string_view text);
// The same without the quotation marks, for messages that put a name in place as it stands
// between them in a JSON document: Gain, Soft\"ware, Line\n; GGGG...... (1048576 bytes).
SOLVANE_UTILS_API std::string escaped(std::string_view text);

// A configuration error with the location of the offending JSON. what() is the message alone;
// describe() puts the location in front.
class SOLVANE_UTILS_API Exception : public std::runtime_error {
public:
    Exception(const std::string& message, Location location);
    ~Exception() override;

    const Location& location() const noexcept { return location_; }
    std::string describe() const;

private:
    Location location_;
};

class Object;
class Array;
struct Node;
struct Tree;

enum class Kind { kNull, kBoolean, kNumber, kString, kArray, kObject };

// A view of one value of a Document; valid while the document lives.
class SOLVANE_UTILS_API Value {
public:
    Kind kind() const noexcept;
    Location location() const;
    bool isNull() const noexcept { return kind() == Kind::kNull; }
    bool isString() const noexcept { return kind() == Kind::kString; }
    bool isObject() const noexcept { return kind() == Kind::kObject; }

    // Each accessor raises Exception (at this value's location) when the value has another kind.
    std::string_view asString() const;
    bool asBoolean() const;
    // The double nearest to the number as written. One too small for a double reads as the
    // nearest subnormal or a zero of its sign; only one that rounds beyond the largest double
    // raises ("number out of range").
    double asDouble() const;
    // Whole numbers only, range-checked, both decided exactly from the digits and the exponent
    // as written ("2.0", "1e3" and "10000000000000000000e-1" are whole, "1.00000000000000000001"
    // is not): "expected a whole number, found <text>" or "number out of range: <text>".
    std::int64_t asInteger() const;
    Object asObject() const;
    Array asArray() const;

    // A time duration: a number counts units of the given unit ("delay": 250 with unit 1us is
    // 250 microseconds); a string carries its own unit: "250.5us", "1.5 ms", "2s", "100ns",
    // "1min", "1h". Fractions round to the nearest nanosecond. A result outside the range of
    // std::chrono::nanoseconds, a non-finite number, a non-positive unit or an unknown suffix
    // raises Exception.
    std::chrono::nanoseconds asDuration(std::chrono::nanoseconds unit) const;

    // The value as JSON text again (strings quoted), for messages.
    std::string toText() const;

private:
    friend class Object;
    friend class Array;
    friend class Document;
    Value(const Tree* tree, const Node* node) noexcept : tree_(tree), node_(node) {}
    const Tree* tree_;
    const Node* node_;
};

// One member of an object: its key, where the key stood, and its value.
struct Member {
    std::string_view key;
    Location keyLocation;
    Value value;
};

class SOLVANE_UTILS_API Object {
public:
    Location location() const;
    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    // The members in document order.
    Member member(std::size_t index) const;
    // Visits the members in document order; stops when the visitor returns true.
    template <typename Visitor>
    bool forEachMember(Visitor&& visitor) const
    {
        for (std::size_t i = 0; i < size(); ++i) {
            if (visitor(member(i))) {
                return true;
            }
        }
        return false;
    }

private:
    friend class Value;
    Object(const Tree* tree, const Node* node) noexcept : tree_(tree), node_(node) {}
    const Tree* tree_;
    const Node* node_;
};

class SOLVANE_UTILS_API Array {
public:
    Location location() const;
    std::size_t size() const noexcept;
    Value at(std::size_t index) const; // raises Exception when out of range

private:
    friend class Value;
    Array(const Tree* tree, const Node* node) noexcept : tree_(tree), node_(node) {}
    const Tree* tree_;
    const Node* node_;
};

// A parsed JSON document. Parsing is strict RFC 8259 (no comments, no trailing commas; a UTF-8
// byte-order mark at the very start is skipped, as RFC 8259 allows, and columns of the first line
// count from after it) with one rule of the platform's own on top: a key twice in one object, which RFC 8259 allows, is refused
// ("duplicate key \"<key>\"" at the second), so no reader has to guess which one counts. Limits
// against hostile input: nesting depth kMaxDepth, counted in levels of values (the document's value
// is level 1, a member or an element one more than its container: kMaxDepth nested empty arrays
// pass, a value inside the innermost is refused, "JSON nested too deeply"), and document size
// kMaxSize. A message quotes a number, a duration's text or a key of more than 64 bytes by its first
// 64 bytes and its length ("... (20971520 bytes)"). A value takes 12 bytes
// plus its text, and a location is worked out when asked for: reading and holding a document of
// some kilobytes or more takes less than 30 times its size in memory, whatever its source name.
class SOLVANE_UTILS_API Document {
public:
    static constexpr std::size_t kMaxDepth = 256;
    static constexpr std::size_t kMaxSize = 64u * 1024u * 1024u;

    static Document parse(std::string_view text, std::string source = "<json>");
    // The file's text; a directory raises "a directory, not a regular file".
    static Document parseFile(const std::string& path);
    // A document of one empty object that stands at the given place: what a reader takes for an
    // object that a document leaves out, so that errors about it name that place.
    static Document emptyObjectAt(Location location);

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    Value root() const noexcept;

private:
    explicit Document(std::unique_ptr<Tree> tree) noexcept;
    std::unique_ptr<Tree> tree_;
};

} // namespace solvane::utils::json::decoder
