/*
 * Checks the two steps that turn a host's input into commands. LineReader takes bytes in chunks of
 * any size and hands out complete lines through next(); parseCommand splits one line into a
 * Command kind, path and value. A reader has a byte limit per line, and a line over it comes out
 * once, marked tooLong, with its bytes dropped. finish() tells the reader the input has ended, so
 * that a last line without a newline comes out.
 */
#include <solvane/host/Command.h>
#include <solvane/host/LineReader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using solvane::host::Command;
using solvane::host::InputLine;
using solvane::host::LineReader;
using solvane::host::parseCommand;

// Takes every complete line the reader holds; next() returns an empty optional once none is left.
std::vector<InputLine> drain(LineReader& reader)
{
    std::vector<InputLine> lines;
    while (auto line = reader.next()) {
        lines.push_back(*line);
    }
    return lines;
}

TEST(LineReader, SplitsBytesIntoLinesWhateverTheChunks)
{
    const std::string input = "write a 1\n\nquit\npartial";
    // Every chunk size from 1 byte to the whole input must give the same lines, so a line split
    // across appends, or a newline arriving in a chunk of its own, makes no difference.
    for (std::size_t chunk = 1; chunk <= input.size(); ++chunk) {
        LineReader reader(64);
        std::vector<InputLine> lines;
        for (std::size_t start = 0; start < input.size(); start += chunk) {
            reader.append(std::string_view(input).substr(start, chunk));
            for (const InputLine& line : drain(reader)) {
                lines.push_back(line);
            }
        }
        // Three lines, not four: "partial" has no newline and finish() is never called, so it
        // stays in the reader.
        ASSERT_EQ(lines.size(), 3u) << chunk;
        EXPECT_EQ(lines[0].text, "write a 1");
        EXPECT_EQ(lines[1].text, "");
        EXPECT_EQ(lines[2].text, "quit");
        for (const InputLine& line : lines) {
            EXPECT_FALSE(line.tooLong);
        }
    }
}

// A line over the limit is reported once, as soon as it passes the limit, and its bytes are not
// kept; the line after it is read as usual.
TEST(LineReader, ReportsAnOverlongLineOnceAndKeepsNoneOfIt)
{
    LineReader reader(8);
    // Exactly 8 bytes fit the limit of 8 and stay buffered, waiting for a newline.
    reader.append("12345678");
    EXPECT_TRUE(drain(reader).empty());
    EXPECT_EQ(reader.bufferedBytes(), 8u);
    // The ninth byte passes the limit, so the line is reported at once with empty text and its
    // bytes are dropped.
    reader.append("9");
    auto lines = drain(reader);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].tooLong);
    EXPECT_EQ(lines[0].text, "");
    // The rest of the overlong line, 4096000 bytes here, is dropped as it comes, so the buffer
    // stays empty.
    for (int i = 0; i < 1000; ++i) {
        reader.append(std::string(4096, 'x'));
        EXPECT_TRUE(drain(reader).empty());
        EXPECT_EQ(reader.bufferedBytes(), 0u);
    }
    // "tail\n" ends the overlong line and gives nothing; "12345678" is exactly at the limit and is
    // still taken.
    reader.append("tail\nquit\n12345678\n");
    lines = drain(reader);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "quit");
    EXPECT_FALSE(lines[0].tooLong);
    EXPECT_EQ(lines[1].text, "12345678");
}

// Lines as a user's shell or editor writes them: a last line without a newline counts once the
// input ends, and a CRLF line ends like an LF line.
TEST(LineReader, TakesCrLfLinesAndALastLineWithoutNewline)
{
    // A carriage return is stripped only when it comes right before the newline or ends the input:
    // "a\rb" keeps its return, and "a\r\r\n" loses only one of its two.
    const struct {
        const char* input;
        std::vector<std::string> lines;
    } cases[] = {
        {"quit", {"quit"}},
        {"write a 1\nquit", {"write a 1", "quit"}},
        {"write a 4000\r\n", {"write a 4000"}},
        {"write a 4000\r\nquit\r\n", {"write a 4000", "quit"}},
        {"write a 4000\r\nquit\r", {"write a 4000", "quit"}},
        {"\r\n\n", {"", ""}},
        {"a\rb\n", {"a\rb"}},
        {"a\r\r\n", {"a\r"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const auto& c : cases) {
        const std::string input = c.input;
        // Taking the max with 1 lets the empty input run once with no append, so finish is also
        // checked on its own.
        for (std::size_t chunk = 1; chunk <= std::max<std::size_t>(input.size(), 1); ++chunk) {
            LineReader reader(64);
            std::vector<std::string> lines;
            for (std::size_t start = 0; start < input.size(); start += chunk) {
                reader.append(std::string_view(input).substr(start, chunk));
                for (const InputLine& line : drain(reader)) {
                    lines.push_back(line.text);
                }
            }
            // finish releases the last line that has no newline and strips a trailing return from
            // it, as "quit\r" shows.
            reader.finish();
            for (const InputLine& line : drain(reader)) {
                EXPECT_FALSE(line.tooLong);
                lines.push_back(line.text);
            }
            EXPECT_EQ(lines, c.lines) << "input \"" << input << "\" in chunks of " << chunk;
        }
    }
}

// An overlong last line without a newline is reported once, when it passes the limit.
TEST(LineReader, OverlongLastLineIsReportedOnce)
{
    LineReader reader(8);
    // The 9 bytes pass the limit of 8 before the input ends, so the line is reported as too long
    // then, and finish adds no second report.
    reader.append("123456789");
    reader.finish();
    const auto lines = drain(reader);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].tooLong);
}

// "write" must start the line and be followed by a blank. A path followed by a blank makes a write
// even when the value is empty, while a path with nothing after it is usage. Blanks between words
// count as one, the value keeps its inner blanks, and blanks at the end are dropped.
TEST(Command, ParsesEveryKindOfLine)
{
    const struct {
        const char* line;
        Command::Kind kind;
        const char* path;
        const char* value;
    } cases[] = {
        {"quit", Command::Kind::kQuit, "", ""},
        {"", Command::Kind::kNothing, "", ""},
        {"write camera/exposure 2.5", Command::Kind::kWrite, "camera/exposure", "2.5"},
        {"write trigger", Command::Kind::kWriteUsage, "", ""},
        {"write p value with spaces", Command::Kind::kWrite, "p", "value with spaces"},
        {"write p ", Command::Kind::kWrite, "p", ""},
        // A run of blanks between words counts as one, as in a shell; the value keeps its own.
        {"write  camera/exposureTime 2500", Command::Kind::kWrite, "camera/exposureTime", "2500"},
        {"write camera/exposureTime   2500", Command::Kind::kWrite, "camera/exposureTime", "2500"},
        {"write\tp \t value  with\tblanks", Command::Kind::kWrite, "p", "value  with\tblanks"},
        {"write p  ", Command::Kind::kWrite, "p", ""},
        // Blanks at the end of the line belong to no word.
        {"write camera/exposureTime 2500 ", Command::Kind::kWrite, "camera/exposureTime", "2500"},
        {"write p value  with\tblanks \t ", Command::Kind::kWrite, "p", "value  with\tblanks"},
        {"write   ", Command::Kind::kWriteUsage, "", ""},
        {"write  trigger", Command::Kind::kWriteUsage, "", ""},
        {"writep v", Command::Kind::kUnknown, "", ""},
        {" write p v", Command::Kind::kUnknown, "", ""},
        {"write", Command::Kind::kUnknown, "", ""},
        {"quit now", Command::Kind::kUnknown, "", ""},
        {"read p", Command::Kind::kUnknown, "", ""},
    };
    for (const auto& c : cases) {
        const Command command = parseCommand(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.path, c.path) << c.line;
        EXPECT_EQ(command.value, c.value) << c.line;
    }
}

} // namespace
