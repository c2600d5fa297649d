#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace solvane::host {

struct InputLine {
    std::string text; // without its LF or CRLF; empty for a line that was too long
    bool tooLong = false;
};

// Splits input bytes into lines as they arrive. Every byte is looked at once, and no more than
// the limit of a line is kept: a longer line is dropped and reported once, as soon as it passes
// the limit; reading goes on after its newline. A line ends with LF or CRLF (the CR counts
// towards the limit); the last line needs no newline once finish() says the input has ended.
class LineReader {
public:
    static constexpr std::size_t kDefaultLimit = 64 * 1024;

    explicit LineReader(std::size_t limit = kDefaultLimit);

    void append(std::string_view bytes);
    // The input has ended: a last line without a newline is reported as well.
    void finish();
    // The next line read, in input order.
    std::optional<InputLine> next();
    // Bytes of the line begun and not complete yet.
    std::size_t bufferedBytes() const { return partial_.size(); }
    std::size_t limit() const { return limit_; }

private:
    void completeLine();

    std::size_t limit_;
    std::string partial_;
    bool dropping_ = false; // inside a line over the limit
    std::deque<InputLine> lines_;
};

} // namespace solvane::host
