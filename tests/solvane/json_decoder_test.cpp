/*
 * Tests the JSON decoder by parsing texts and files and checking the values, their locations and
 * the errors they raise. A parsed Document hands out its root Value, which leads through Object
 * members and Array elements to scalars, each with a Location of source, line, column and byte
 * offset. Errors are Exceptions carrying the message and the location where they arise: in the
 * parser for malformed text, duplicate keys, depth and size, and in the accessors for the wrong
 * kind, range or wholeness. Number tests compare exact integers and double bit patterns against
 * the text as written. FedFifo runs a writer thread so that parseFile can be tried on a pipe.
 */
#include <solvane/utils/json/Decoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace solvane::utils::json::decoder;

// How a message quotes a number or a duration's text: whole up to 64 bytes, else its first 64
// bytes and its length.
std::string shownHead(const std::string& text)
{
    // Mirrors how the decoder cuts a long number in its messages, so expected texts can be built
    // from the input: a 100-byte text gives its first 64 bytes then "... (100 bytes)", while a
    // text of exactly 64 bytes comes back whole.
    return text.size() <= 64 ? text : text.substr(0, 64) + "... (" + std::to_string(text.size()) + " bytes)";
}

// The key "b" appears both at the top level and inside "a"; since repeats are refused only within
// one object, this document parses, and its members keep the order they were written in, not a
// sorted one.
TEST(JsonDecoder, MembersInDocumentOrder)
{
    // A key may recur in another object.
    const Document document = Document::parse(R"({"b": 1, "a": {"b": "x"}, "c": true})", "config.json");
    const Object object = document.root().asObject();
    ASSERT_EQ(object.size(), 3u);
    std::vector<std::string> keys;
    // Returning false asks forEachMember to go on to the next member; the next test shows that
    // true stops it.
    object.forEachMember([&](const Member& member) {
        keys.emplace_back(member.key);
        return false;
    });
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    // member(i) indexes the same document order that forEachMember walks.
    EXPECT_EQ(object.member(0).value.asInteger(), 1);
    EXPECT_EQ(object.member(1).value.asObject().member(0).value.asString(), "x");
    EXPECT_TRUE(object.member(2).value.asBoolean());
}

TEST(JsonDecoder, ForEachMemberStopsWhenTheVisitorSaysSo)
{
    const Document document = Document::parse(R"({"a": 1, "b": 2, "c": 3})");
    int visited = 0;
    // The visitor returns true on its second call, so "c" is never visited and forEachMember
    // reports that it was stopped by returning true.
    EXPECT_TRUE(document.root().asObject().forEachMember([&](const Member&) { return ++visited == 2; }));
    EXPECT_EQ(visited, 2);
}

TEST(JsonDecoder, ValuesAndKeysKnowTheirLocation)
{
    const Document document = Document::parse("{\n  \"camera\": {\n    \"id\": \"21000001\"\n  }\n}", "model.json");
    const Object root = document.root().asObject();
    EXPECT_EQ(root.location().toString(), "model.json:1:1");
    const Member camera = root.member(0);
    EXPECT_EQ(camera.keyLocation.line, 2u);
    EXPECT_EQ(camera.keyLocation.column, 3u);
    const Member id = camera.value.asObject().member(0);
    EXPECT_EQ(id.value.location().toString(), "model.json:3:11");
    // The offset is the byte count of everything before the value's opening quote, line breaks
    // included.
    EXPECT_EQ(id.value.location().offset, std::string("{\n  \"camera\": {\n    \"id\": ").size());
}

TEST(JsonDecoder, ScalarsAndEscapes)
{
    const Document document = Document::parse(
        R"([null, true, false, 0, -12, 3.25, 1e2, "a\"b\\c\/\n\t", "\u00e9\ud83d\ude00", "é"])");
    const Array array = document.root().asArray();
    ASSERT_EQ(array.size(), 10u);
    EXPECT_TRUE(array.at(0).isNull());
    EXPECT_TRUE(array.at(1).asBoolean());
    EXPECT_FALSE(array.at(2).asBoolean());
    EXPECT_EQ(array.at(3).asInteger(), 0);
    EXPECT_EQ(array.at(4).asInteger(), -12);
    EXPECT_EQ(array.at(5).asDouble(), 3.25);
    // A number written with an exponent is still read as an integer when its value is whole: 1e2
    // gives 100.
    EXPECT_EQ(array.at(6).asInteger(), 100);
    EXPECT_EQ(array.at(7).asString(), "a\"b\\c/\n\t");
    EXPECT_EQ(array.at(8).asString(), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(array.at(9).asString(), "\xC3\xA9");
    // Index 10 is one past the ten elements, so at() raises an Exception instead of reading past
    // the end.
    EXPECT_THROW(array.at(10), Exception);
}

TEST(JsonDecoder, ToTextWritesTheValueBack)
{
    const Document document = Document::parse(R"( { "a" : [1, "x\n", null], "b": {} } )");
    // toText writes the compact form: the whitespace between tokens is dropped, and the decoded
    // line break in "x\n" is escaped again.
    EXPECT_EQ(document.root().toText(), R"({"a":[1,"x\n",null],"b":{}})");
}

// One malformed text, the exact message it must raise, and the 1-based line and column where the
// error is reported.
struct ParseError {
    const char* text;
    const char* message;
    std::size_t line;
    std::size_t column;
};

TEST(JsonDecoder, MalformedDocumentsRaiseWithLocation)
{
    const ParseError cases[] = {
        {"", "unexpected end of JSON", 1, 1},
        {"{", "expected a member name in quotes", 1, 2},
        {"{\"a\" 1}", "expected ':' after the member name", 1, 6},
        {"{\"a\": 1,}", "expected a member name in quotes", 1, 9},
        {"[1,]", "unexpected character", 1, 4},
        {"[1 2]", "expected ',' or ']' in an array", 1, 4},
        {"{\"a\": 1} x", "unexpected text after the JSON value", 1, 10},
        {"\n  tru", "invalid literal", 2, 3},
        {"01", "unexpected text after the JSON value", 1, 2},
        {"-", "invalid number", 1, 2},
        {"1.", "invalid number", 1, 3},
        {"1e+", "invalid number", 1, 4},
        {"\"abc", "unterminated string", 1, 5},
        {"\"a\nb\"", "control character in a string", 1, 3},
        {"\"\\x\"", "invalid escape in a string", 1, 4},
        {"\"\\u12G4\"", "invalid \\u escape", 1, 7},
        {"\"\\ud800\"", "unpaired surrogate in a \\u escape", 1, 8},
        {"\"\\udc00\"", "unpaired surrogate in a \\u escape", 1, 8},
        {"\"\xC3\"", "invalid UTF-8 in a string", 1, 2},
        {"\"\xC0\x80\"", "invalid UTF-8 in a string", 1, 2},
        {"\"\xED\xA0\x80\"", "invalid UTF-8 in a string", 1, 2},
        {"// comment\n{}", "unexpected character", 1, 1},
        // A repeated key is refused at its second occurrence, before anything after it is read.
        {"{\"b\": 1, \"a\": \"x\", \"b\": true}", "duplicate key \"b\"", 1, 20},
        {"{\"a\": {\n  \"k\": 1, \"k\": 2}}", "duplicate key \"k\"", 2, 11},
        {"{\"a\": 1, \"\\u0061\": 2}", "duplicate key \"a\"", 1, 10},
        {"{\"x\\n\": 1, \"x\\u000a\": 2}", "duplicate key \"x\\n\"", 1, 12},
        {"{\"a\": 1, \"a\": 2,}", "duplicate key \"a\"", 1, 10},
    };
    // Any case that parses adds a failure; a case that raises must match the message, line, column
    // and the source name given to parse.
    for (const ParseError& c : cases) {
        try {
            Document::parse(c.text, "bad.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), c.message) << c.text;
            EXPECT_EQ(error.location().line, c.line) << c.text;
            EXPECT_EQ(error.location().column, c.column) << c.text;
            EXPECT_EQ(error.location().source(), "bad.json");
            // describe() is the location's text, a colon and a space, then the message.
            EXPECT_EQ(error.describe(), error.location().toString() + ": " + c.message);
        }
    }
}

// Many keys are checked another way than a few: a repeat is found there too, at its place.
TEST(JsonDecoder, RepeatedKeyInALargeObjectIsRefusedAtItsPlace)
{
    // Every count is at least 7, so a key "k5" always exists to be repeated, and the counts reach
    // well past the small objects.
    for (const std::size_t keys : {7u, 8u, 9u, 40u, 1000u}) {
        std::string text = "{";
        for (std::size_t i = 0; i < keys; ++i) {
            text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",\n";
        }
        const std::size_t column = text.size() - text.rfind('\n');
        text += "\"k5\": 0}";
        try {
            Document::parse(text, "large.json");
            ADD_FAILURE() << keys << " keys: accepted";
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), "duplicate key \"k5\"") << keys;
            EXPECT_EQ(error.location().toString(), "large.json:" + std::to_string(keys + 1) + ":" + std::to_string(column))
                << keys;
        }
        // The last 8 bytes are "k5": 0}, so replacing 2 bytes from size - 7 turns the repeated key
        // into "kx", and the same object then parses with keys + 1 members.
        text.replace(text.size() - 7, 2, "kx");
        EXPECT_EQ(Document::parse(text).root().asObject().size(), keys + 1) << keys;
    }
}

// Every value, and every key, with its location, in document order: line breaks of every kind
// of text between them, and values of every kind.
TEST(JsonDecoder, EdgeDocumentsKeepEveryValueAndLocation)
{
    // Expected entries come in pre-order: each value before its contents, and each key just before
    // its value.
    const struct {
        const char* text;
        std::vector<std::string> values; // "<line>:<column> <value as text>", keys as "key ..."
    } cases[] = {
        {"0", {"1:1 0"}},
        {"\r\n\t \"x\"\r\n", {"2:3 \"x\""}},
        {"[1,\r\n  {\"a\": true}]", {"1:1 [1,{\"a\":true}]", "1:2 1", "2:3 {\"a\":true}", "key 2:4 \"a\"", "2:9 true"}},
        {"[[[]],[{}],\"\\u00e9\"]", {"1:1 [[[]],[{}],\"\xC3\xA9\"]", "1:2 [[]]", "1:3 []", "1:7 [{}]", "1:8 {}", "1:12 \"\xC3\xA9\""}},
        {"{\"\": null,\n\n\"b\":\n-0.5e-3}", {"1:1 {\"\":null,\"b\":-0.5e-3}", "key 1:2 \"\"", "1:6 null", "key 3:1 \"b\"",
                                             "4:1 -0.5e-3"}},
        {"[\"a\\u0000b\", false]", {"1:1 [\"a\\u0000b\",false]", "1:2 \"a\\u0000b\"", "1:14 false"}},
    };
    // In the second case "\r\n" counts as a single line break and a tab as one column, which is
    // how "x" lands at 2:3.
    for (const auto& c : cases) {
        const Document document = Document::parse(c.text, "edge.json");
        std::vector<std::string> found;
        // Besides formatting line:column, this checks that every location, down to nested keys,
        // carries the source name passed to parse.
        const auto where = [](const Location& location) {
            EXPECT_EQ(location.source(), "edge.json");
            return std::to_string(location.line) + ":" + std::to_string(location.column);
        };
        // Declared as a std::function so that the lambda can call itself on nested arrays and
        // object members.
        std::function<void(const Value&)> visit = [&](const Value& value) {
            found.push_back(where(value.location()) + " " + value.toText());
            if (value.kind() == Kind::kArray) {
                for (std::size_t i = 0; i < value.asArray().size(); ++i) {
                    visit(value.asArray().at(i));
                }
            } else if (value.isObject()) {
                value.asObject().forEachMember([&](const Member& member) {
                    found.push_back("key " + where(member.keyLocation) + " " + quoted(member.key));
                    visit(member.value);
                    return false;
                });
            }
        };
        visit(document.root());
        EXPECT_EQ(found, c.values) << c.text;
    }
}

// A document that leaves an object out stands for it with one at the given place.
TEST(JsonDecoder, EmptyObjectStandsAtTheGivenPlace)
{
    // Location takes the source, line, column and offset in that order, as the checks below read
    // them back: 4:7 in the text and 30 as the offset.
    const Document document = Document::emptyObjectAt(Location("model.json", 4, 7, 30));
    const Object object = document.root().asObject();
    EXPECT_TRUE(object.empty());
    EXPECT_EQ(object.location().toString(), "model.json:4:7");
    EXPECT_EQ(document.root().location().offset, 30u);
    // An empty object has no member 0, so asking for one raises rather than returning a default.
    EXPECT_THROW(object.member(0), Exception);
}

TEST(JsonDecoder, DeepNestingIsRejectedNotOverflowingTheStack)
{
    // The text is also never closed, so any Exception passes here; the depth message itself is
    // checked in the next test.
    const std::string deep(100000, '[');
    EXPECT_THROW(Document::parse(deep), Exception);
    std::string fine(Document::kMaxDepth - 1, '[');
    fine += std::string(Document::kMaxDepth - 1, ']');
    // kMaxDepth - 1 arrays that are properly closed stay within the limit.
    EXPECT_NO_THROW(Document::parse(fine));
}

// The depth counts levels of values: the document's value is the first, a member or an element
// one more than its container. kMaxDepth empty arrays pass; a value inside the innermost is one
// level too many, and so is an object at that level.
TEST(JsonDecoder, DepthCountsLevelsOfValues)
{
    const std::size_t limit = Document::kMaxDepth;
    const auto nested = [](std::size_t arrays, const std::string& inside) {
        return std::string(arrays, '[') + inside + std::string(arrays, ']');
    };
    // With limit = kMaxDepth, the limit arrays sit at levels 1 to limit, and a 0 or {} inside
    // limit - 1 arrays is also at level limit, so each of these passes.
    EXPECT_NO_THROW(Document::parse(nested(limit, "")));
    EXPECT_NO_THROW(Document::parse(nested(limit - 1, "0")));
    EXPECT_NO_THROW(Document::parse(nested(limit - 1, "{}")));
    EXPECT_NO_THROW(Document::parse(nested(limit - 2, "{\"a\": 0}")));
    // Each of these puts something at level limit + 1: a value or an array inside the innermost of
    // limit arrays, a member inside an object at level limit, or one more array.
    for (const std::string& text :
         {nested(limit, "0"), nested(limit, "[]"), nested(limit - 1, "{\"a\": 0}"), nested(limit + 1, "")}) {
        try {
            Document::parse(text);
            ADD_FAILURE() << "accepted " << text.size() << " bytes";
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), "JSON nested too deeply");
        }
    }
}

struct KindError {
    const char* text;
    const char* message;
};

TEST(JsonDecoder, AccessorsOfTheWrongKindRaiseAtTheValue)
{
    // The array [1] starts after a line break and three spaces, which places it at 2:4.
    const Document document = Document::parse("{\"a\":\n   [1]}");
    const Value value = document.root().asObject().member(0).value;
    try {
        value.asString();
        FAIL();
    } catch (const Exception& error) {
        // A wrong-kind error names the kind that was expected and the one found, and it is
        // reported at the value's own location, not where the accessor was called.
        EXPECT_STREQ(error.what(), "expected a string, found an array");
        EXPECT_EQ(error.location().line, 2u);
        EXPECT_EQ(error.location().column, 4u);
    }
    EXPECT_THROW(value.asObject(), Exception);
    EXPECT_THROW(value.asBoolean(), Exception);
    EXPECT_THROW(document.root().asArray(), Exception);
}

TEST(JsonDecoder, NumbersAreRangeChecked)
{
    // Each text parses without error; the range and wholeness checks are made only when asInteger
    // is called.
    const KindError cases[] = {
        {"9223372036854775808", "number out of range: 9223372036854775808"},
        {"1.5", "expected a whole number, found 1.5"},
        {"1e19", "number out of range: 1e19"},
    };
    for (const KindError& c : cases) {
        const Document document = Document::parse(c.text);
        try {
            document.root().asInteger();
            ADD_FAILURE() << c.text;
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // INT64_MIN is accepted, though its magnitude is one more than INT64_MAX.
    EXPECT_EQ(Document::parse("-9223372036854775808").root().asInteger(), INT64_MIN);
    EXPECT_EQ(Document::parse("2.0").root().asInteger(), 2);
    // Here, too, the parse succeeds; only asDouble refuses 1e400.
    EXPECT_THROW(Document::parse("1e400").root().asDouble(), Exception);
}

struct IntegerText {
    std::string text;
    // expected is compared only for cases that must succeed; otherwise message is the fixed part,
    // with the text, cut by shownHead, appended.
    std::int64_t expected; // when message is empty
    std::string message;
};

// Wholeness and range follow from the digits and the exponent as written, however many digits
// or however large an exponent: no rounding through a floating type decides them.
TEST(JsonDecoder, IntegersAreDecidedExactlyFromTheirText)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::string notWhole = "expected a whole number, found ";
    const std::string outOfRange = "number out of range: ";
    const std::string zeros400(400, '0');
    // Zero with any exponent is 0, even with exponents of 20 digits. Moving the point gives exact
    // results: 922337203685477580.7e1 is INT64_MAX, and 0. then 400 zeros then 5e401 is 5. A
    // nonzero value with a huge negative exponent is not whole rather than out of range.
    const std::vector<IntegerText> cases = {
        {"0", 0, ""},
        {"-0", 0, ""},
        {"-0.0e-7", 0, ""},
        {"0e99999999999999999999", 0, ""},
        {"0.000e-99999999999999999999", 0, ""},
        {"42", 42, ""},
        {"-42", -42, ""},
        {"4.2e1", 42, ""},
        {"4200e-2", 42, ""},
        {"42.000000000000000000000000", 42, ""},
        {"10000000000000000000e-1", 1000000000000000000, ""},
        {"100000000000000000000e-2", 1000000000000000000, ""},
        {"0.000000000000000000001e21", 1, ""},
        {"1" + zeros400 + "e-400", 1, ""},
        {"0." + zeros400 + "5e401", 5, ""},
        {"9223372036854775807", kMax, ""},
        {"9223372036854775807.0", kMax, ""},
        {"922337203685477580.7e1", kMax, ""},
        {"9.223372036854775807e18", kMax, ""},
        {"-9223372036854775808", kMin, ""},
        {"-9223372036854775808.000", kMin, ""},
        {"-922337203685477580.8E+1", kMin, ""},
        {"92233720368547758070e-1", kMax, ""},
        {"1e18", 1000000000000000000, ""},
        {"1.00000000000000000001", 0, notWhole},
        {"9223372036854775806.75", 0, notWhole},
        {"-9223372036854775807.5", 0, notWhole},
        {"1.5", 0, notWhole},
        {"-0.5", 0, notWhole},
        {"5e-1", 0, notWhole},
        {"123e-10000000", 0, notWhole},
        {"1e-99999999999999999999", 0, notWhole},
        {"1" + zeros400 + "1e-400", 0, notWhole},
        {"9223372036854775808", 0, outOfRange},
        {"9223372036854775808.0", 0, outOfRange},
        {"922337203685477580.8e1", 0, outOfRange},
        {"-9223372036854775809", 0, outOfRange},
        {"-922337203685477580.9e1", 0, outOfRange},
        {"1e19", 0, outOfRange},
        {"10e18", 0, outOfRange},
        {"18446744073709551616", 0, outOfRange},
        {"1" + zeros400, 0, outOfRange},
        {"1e999999999", 0, outOfRange},
        {"-1e99999999999999999999", 0, outOfRange},
    };
    for (const IntegerText& c : cases) {
        const Document document = Document::parse(c.text);
        try {
            const std::int64_t value = document.root().asInteger();
            EXPECT_TRUE(c.message.empty()) << c.text << " read as " << value;
            EXPECT_EQ(value, c.expected) << c.text;
        } catch (const Exception& error) {
            // For the texts of about 400 bytes, shownHead quotes only 64 bytes and the length, as
            // the decoder does.
            EXPECT_EQ(error.what(), c.message + shownHead(c.text)) << c.text;
        }
    }
}

// Hexadecimal float notation shows every bit of a double, so a value one unit off is visible in a
// failure message.
std::string hexFloat(double value)
{
    std::ostringstream out;
    out << std::hexfloat << value;
    return out.str();
}

struct NearestDouble {
    std::string text;
    double expected;
};

TEST(JsonDecoder, NumbersReadAsTheNearestDouble)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kTiny = std::numeric_limits<double>::denorm_min();
    // 2.4703282292062328e-324 lies just above half the smallest subnormal and rounds up to it,
    // while ...327e-324 lies just below and rounds to zero.
    const NearestDouble cases[] = {
        {"3.25", 3.25},
        {"0.1", 0x1.999999999999ap-4},
        // Rounded through a wider type first, these two land one unit off, down and up.
        {"1.0000000000000001110358549896717228477883e+0", 0x1.0000000000001p+0},
        {"1.00000000000000033305335486039089332", 0x1.0000000000001p+0},
        // The largest double, and a text just below it plus half a unit.
        {"1.7976931348623158e308", kMax},
        {"-1.7976931348623158e308", -kMax},
        {"1.7976931348623158079e308", kMax},
        // Subnormals, and underflow to a zero of the text's sign whatever the exponent.
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        {"4.9406564584124654e-324", kTiny},
        {"2.4703282292062328e-324", kTiny},
        {"2.4703282292062327e-324", 0.0},
        {"-2.4703282292062327e-324", -0.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"123e-10000000", 0.0},
        {"1e-99999999999999999999", 0.0},
        {"-1e-99999999999999999999", -0.0},
        {"0." + std::string(400, '0') + "1e50", 0.0},
        {"-0", -0.0},
        {"0e99999999999999999999", 0.0},
    };
    for (const NearestDouble& c : cases) {
        double value = 0;
        try {
            value = Document::parse(c.text).root().asDouble();
        } catch (const Exception& error) {
            ADD_FAILURE() << c.text << " raised \"" << error.what() << "\"";
            continue;
        }
        // Bit patterns are compared so that -0.0 and 0.0, which == treats as equal, are told
        // apart.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.expected))
            << c.text << " read as " << hexFloat(value) << ", the nearest double is " << hexFloat(c.expected);
    }
}

TEST(JsonDecoder, NumbersBeyondTheLargestDoubleRaise)
{
    // At or beyond the largest double plus half a unit: the nearest is infinity.
    const std::string cases[] = {
        "1.7976931348623158080e308", "1.7976931348623159e308", "1.8e308", "-1.8e308", "1e400",
        "1e99999999999999999999", "-1e99999999999999999999", "1" + std::string(400, '0') + "e-50",
    };
    // Each of these texts parses without error; asDouble must raise, for instance on the 401-digit
    // text with e-50, whose value is 1e350.
    for (const std::string& text : cases) {
        const Document document = Document::parse(text);
        try {
            const double value = document.root().asDouble();
            ADD_FAILURE() << text << " read as " << hexFloat(value);
        } catch (const Exception& error) {
            // The quoted text is cut by shownHead, the same way the integer messages are.
            EXPECT_EQ(error.what(), "number out of range: " + shownHead(text));
        }
    }
}

// A document may hold a number of millions of digits: a message quotes only its head, so that an
// error stays one short line.
TEST(JsonDecoder, MessagesQuoteOnlyTheHeadOfAHugeNumber)
{
    // 1 << 20 is 1048576 digits, the length that appears in the expected messages; head is the
    // first 64 digits followed by the opening of the length note.
    const std::string digits(1 << 20, '7');
    const std::string head = digits.substr(0, 64) + "... (";
    const struct {
        std::string json;
        std::function<void(const Value&)> read;
        std::string message;
    } cases[] = {
        {digits, [](const Value& value) { value.asInteger(); }, "number out of range: " + head + "1048576 bytes)"},
        {digits, [](const Value& value) { value.asDouble(); }, "number out of range: " + head + "1048576 bytes)"},
        {digits + ".5", [](const Value& value) { value.asInteger(); },
         "expected a whole number, found " + head + "1048578 bytes)"},
        {digits, [](const Value& value) { value.asDuration(std::chrono::seconds(1)); },
         "number out of range: " + head + "1048576 bytes)"},
        {"\"" + digits + "s\"", [](const Value& value) { value.asDuration(std::chrono::seconds(1)); },
         "number out of range: " + head + "1048576 bytes)"},
        {"\"" + digits + "e9999 s\"", [](const Value& value) { value.asDuration(std::chrono::seconds(1)); },
         "number out of range: " + head + "1048581 bytes)"},
        {"\"1e9999" + digits + "\"", [](const Value& value) { value.asDuration(std::chrono::seconds(1)); },
         "number out of range: 1e9999" + digits.substr(0, 58) + "... (1048582 bytes)"},
        {"\"1 " + digits + "\"", [](const Value& value) { value.asDuration(std::chrono::seconds(1)); },
         "invalid duration unit in \"1 " + digits.substr(0, 62) + "\"... (1048578 bytes) (ns, us, ms, s, min, h)"},
        {"\"" + digits + "\"", [](const Value& value) { value.asDuration(std::chrono::seconds(1)); },
         "number out of range: " + head + "1048576 bytes)"},
    };
    // The duration cases show that the message quotes only the number's own text: digits followed
    // by e9999 is 1048581 bytes, without the unit. A bad unit instead quotes the whole string
    // head, then lists the units that are accepted.
    for (const auto& c : cases) {
        const Document document = Document::parse(c.json);
        try {
            c.read(document.root());
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const Exception& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// A message quotes a name or a value from outside, which may be megabytes long, by its head (cut
// where a character begins) and its length, as it quotes a number; quoted() and escaped() write it
// as it stands in a JSON string, with and without the quotation marks.
TEST(JsonDecoder, MessagesQuoteOnlyTheHeadOfALongText)
{
    const std::string x64(64, 'x');
    const std::string huge(1 << 20, 'k');
    // The loop adds é until the size reaches 100, giving 101 bytes. A 64-byte head would end on
    // the first byte of an é at index 63, so the head is cut at 63 bytes.
    std::string accents = "a"; // "é" is two bytes: byte 64 is the second byte of one
    while (accents.size() < 100) {
        accents += "\xC3\xA9";
    }
    std::string lineBreaks;
    for (int i = 0; i < 64; ++i) {
        lineBreaks += "\\n";
    }
    const struct {
        std::string text;
        std::string quoted;
        std::string escaped;
    } cases[] = {
        {"Gain", "\"Gain\"", "Gain"},
        {"Soft\"ware\n", "\"Soft\\\"ware\\n\"", "Soft\\\"ware\\n"},
        {x64, "\"" + x64 + "\"", x64},
        {x64 + "y", "\"" + x64 + "\"... (65 bytes)", x64 + "... (65 bytes)"},
        {huge, "\"" + huge.substr(0, 64) + "\"... (1048576 bytes)", huge.substr(0, 64) + "... (1048576 bytes)"},
        {accents, "\"" + accents.substr(0, 63) + "\"... (101 bytes)", accents.substr(0, 63) + "... (101 bytes)"},
        // The head counts the bytes of the text, not of its escaped form.
        {std::string(70, '\n'), "\"" + lineBreaks + "\"... (70 bytes)", lineBreaks + "... (70 bytes)"},
    };
    namespace decoder = solvane::utils::json::decoder; // a plain quoted() would find std::quoted
    for (const auto& c : cases) {
        EXPECT_EQ(decoder::quoted(c.text), c.quoted);
        EXPECT_EQ(decoder::escaped(c.text), c.escaped);
    }
    // Two keys of 1 MiB each: the duplicate-key message quotes the same 64-byte head and the
    // length.
    try {
        Document::parse("{\"" + huge + "\": 1, \"" + huge + "\": 2}");
        ADD_FAILURE() << "a key twice accepted";
    } catch (const Exception& error) {
        EXPECT_EQ(error.what(), "duplicate key \"" + huge.substr(0, 64) + "\"... (1048576 bytes)");
    }
}

TEST(JsonDecoder, FilesAreReadWithTheirNameAsSource)
{
    // A path that cannot be opened raises an Exception instead of returning a document.
    EXPECT_THROW(Document::parseFile("/nonexistent/model.json"), Exception);
    const std::string path = ::testing::TempDir() + "solvane_decoder_test.json";
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("{\n\"x\": nul}", file);
        std::fclose(file);
    }
    try {
        Document::parseFile(path);
        FAIL();
    } catch (const Exception& error) {
        EXPECT_EQ(error.location().source(), path);
        EXPECT_EQ(error.location().line, 2u);
    }
    std::remove(path.c_str());
}

// A folder is no document: the message says so, whatever size the system gives it.
TEST(JsonDecoder, AFolderIsNotAFile)
{
    const std::string folder = ::testing::TempDir();
    try {
        Document::parseFile(folder);
        FAIL();
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "a directory, not a regular file");
        EXPECT_EQ(error.location().source(), folder);
    }
}

// A UTF-8 byte-order mark at the start is skipped (RFC 8259 allows a reader to), and columns of
// the first line count from after it; anywhere else it is an unexpected character.
TEST(JsonDecoder, AByteOrderMarkAtTheStartIsSkipped)
{
    const std::string bom = "\xEF\xBB\xBF";
    const Document document = Document::parse(bom + "{\"a\": 1}", "bom.json");
    EXPECT_EQ(document.root().asObject().member(0).value.asInteger(), 1);
    EXPECT_EQ(document.root().location().toString(), "bom.json:1:1");
    // The offset still counts the three bytes of the mark, while the column starts after it, so
    // the brace is at 1:1 with offset 3.
    EXPECT_EQ(document.root().location().offset, 3u);
    EXPECT_EQ(document.root().asObject().member(0).value.location().toString(), "bom.json:1:7");

    // Only one mark is skipped, and only at byte 0: a second mark, a mark after a space, or the
    // first two bytes of one are each unexpected characters at the column where they stand.
    const ParseError cases[] = {
        {"\xEF\xBB\xBF", "unexpected end of JSON", 1, 1},
        {"\xEF\xBB\xBF{\"a\": x}", "unexpected character", 1, 7},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "unexpected character", 1, 1},
        {" \xEF\xBB\xBF{}", "unexpected character", 1, 2},
        {"\xEF\xBB{}", "unexpected character", 1, 1},
    };
    for (const ParseError& c : cases) {
        try {
            Document::parse(c.text, "bom.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), c.message) << c.text;
            EXPECT_EQ(error.location().line, c.line) << c.text;
            EXPECT_EQ(error.location().column, c.column) << c.text;
        }
    }

    // parseFile skips the mark in a file just as parse does in a string.
    const std::string path = ::testing::TempDir() + "solvane_decoder_bom_test.json";
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs((bom + "{\n\"x\": [2]}").c_str(), file);
        std::fclose(file);
    }
    const Document fromFile = Document::parseFile(path);
    EXPECT_EQ(fromFile.root().asObject().member(0).value.asArray().at(0).asInteger(), 2);
    std::remove(path.c_str());
}

// A FIFO in the temporary folder, fed by a thread that writes `text` once a reader has opened it
// and stops early when the reader goes.
class FedFifo {
public:
    // The path depends only on the process id, so every FedFifo in one process uses the same name.
    explicit FedFifo(std::string text) : path_(::testing::TempDir() + "solvane_decoder_fifo_" + std::to_string(getpid()))
    {
        // mkfifo fails if the path already exists, so a leftover from an earlier run is removed
        // first.
        std::remove(path_.c_str());
        if (mkfifo(path_.c_str(), 0600) != 0) {
            ADD_FAILURE() << "mkfifo " << path_ << ": " << std::strerror(errno);
            return;
        }
        // The thread keeps its own moved copy of the text and uses this, so the object must
        // outlive it; the destructor joins before anything is freed.
        writer_ = std::thread([this, text = std::move(text)] { feed(text); });
    }
    ~FedFifo()
    {
        // join waits until feed returns: all text written, a write failed, or no reader came
        // within 30 seconds.
        if (writer_.joinable()) {
            writer_.join();
        }
        std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    // Runs on the writer thread; it gives up without writing if no reader opens the FIFO in time,
    // and stops at the first failed write.
    void feed(const std::string& text)
    {
        // A reader that has gone makes a write fail with EPIPE instead of ending the process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // The mask is changed for this thread only, so the test thread's handling of SIGPIPE stays
        // as it was.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int fd = -1;
        // On a FIFO, opening for writing with O_NONBLOCK fails with ENXIO while no reader has it
        // open, so this polls every millisecond until a reader opens it or the deadline passes;
        // any other error ends the loop at once.
        while ((fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0) {
            return; // no reader came
        }
        // With O_NONBLOCK cleared, each write waits for the reader to take data, instead of
        // failing with EAGAIN when the pipe is full.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::size_t done = 0;
        while (done < text.size()) {
            // Writes go in chunks of at most 64 KiB; a count of zero or less, such as EPIPE once
            // the reader has gone, ends the loop.
            const ssize_t count = write(fd, text.data() + done, std::min<std::size_t>(text.size() - done, 65536));
            if (count <= 0) {
                break;
            }
            done += static_cast<std::size_t>(count);
        }
        // Closing the write end gives the reader end of file after the last byte.
        close(fd);
    }

    std::string path_;
    std::thread writer_;
};

// A file that is not regular (a pipe) is read as a stream up to the size limit; one byte more is
// refused as a regular file of that size is.
TEST(JsonDecoder, APipeIsReadAsAStreamUpToTheSizeLimit)
{
    {
        // Each FedFifo lives in its own block because all three share one path: the block must
        // end, joining the writer and removing the FIFO, before the next one is made.
        const FedFifo fifo("{\"x\": [2]}");
        const Document document = Document::parseFile(fifo.path());
        EXPECT_EQ(document.root().asObject().member(0).value.asArray().at(0).asInteger(), 2);
        EXPECT_EQ(document.root().location().source(), fifo.path());
    }
    {
        // kMaxSize - 1 spaces and a 7 make exactly kMaxSize bytes, which is still accepted.
        const FedFifo fifo(std::string(Document::kMaxSize - 1, ' ') + "7");
        EXPECT_EQ(Document::parseFile(fifo.path()).root().asInteger(), 7);
    }
    {
        // One byte over kMaxSize is refused; the reader then stops early, so the writer's next
        // write fails and its thread ends.
        const FedFifo fifo(std::string(Document::kMaxSize, ' ') + "7");
        try {
            Document::parseFile(fifo.path());
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), "JSON document too large");
            EXPECT_EQ(error.location().source(), fifo.path());
        }
    }
}

} // namespace
