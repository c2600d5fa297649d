/*
 * Splits a byte stream into lines, keeping an unfinished line in partial_ between append calls and
 * queueing finished ones in arrival order for next. A line longer than limit_ is queued once, as a
 * tooLong entry, at the point the overflow is seen. Its remaining bytes are then skipped up to the
 * next newline.
 */
#include <solvane/host/LineReader.h>

namespace solvane::host {

LineReader::LineReader(std::size_t limit) : limit_(limit) {}

void LineReader::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, newline);
        if (!dropping_) {
            // partial_ never exceeds limit_, so the subtraction cannot wrap. With limit 4 and
            // partial "ab", a piece "xyz" gives 3 > 2 and drops the line.
            if (piece.size() > limit_ - partial_.size()) {
                dropping_ = true;
                partial_.clear();
                partial_.shrink_to_fit();
                lines_.push_back(InputLine{{}, true});
            } else {
                partial_.append(piece);
            }
        }
        if (newline == std::string_view::npos) {
            return;
        }
        completeLine();
        bytes.remove_prefix(newline + 1);
    }
}

void LineReader::finish()
{
    if (!partial_.empty()) {
        completeLine();
    }
    dropping_ = false;
}

void LineReader::completeLine()
{
    if (!dropping_) {
        if (!partial_.empty() && partial_.back() == '\r') {
            partial_.pop_back();
        }
        lines_.push_back(InputLine{std::move(partial_), false});
    }
    // A moved-from string has unspecified contents; clearing it makes the next line start empty.
    partial_.clear();
    dropping_ = false;
}

std::optional<InputLine> LineReader::next()
{
    if (lines_.empty()) {
        return std::nullopt;
    }
    InputLine line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

} // namespace solvane::host
