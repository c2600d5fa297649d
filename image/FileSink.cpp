/*
 * Writes a list of memory pieces to a newly created or truncated file through gathered writev
 * calls, tracking how far into the list each possibly partial write got. Any error sticks in
 * failed, so later Write calls and Close report failure. A file is opened on construction; the
 * caller checks IsOpen, writes, and then closes.
 */
#include "image/FileSink.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

// Pieces handed to one writev call.
constexpr std::size_t kPiecesPerCall = IOV_MAX < 1024 ? IOV_MAX : 1024;
// Bytes of one piece handed to one call; larger pieces go out in parts.
constexpr std::uint64_t kLargestCall = 1u << 30;

}  // namespace

// O_TRUNC empties an existing file, and O_CLOEXEC keeps the descriptor from passing to programs
// started with exec. The mode is reduced by the umask. On failure the descriptor is -1.
FileSink::FileSink(const std::string& path)
    : descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}

FileSink::~FileSink() {
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

bool FileSink::IsOpen() const { return descriptor >= 0; }

bool FileSink::Write(const std::vector<Piece>& pieces) {
    if (descriptor < 0 || failed) {
        return false;
    }
    std::vector<iovec> calls;
    std::size_t next = 0;
    std::uint64_t doneOfNext = 0;  // bytes of pieces[next] written already
    while (next < pieces.size()) {
        calls.clear();
        // Each pass gathers up to kPiecesPerCall pieces starting at next, skipping the bytes of
        // pieces[next] already written.
        for (std::size_t i = next; i < pieces.size() && calls.size() < kPiecesPerCall; ++i) {
            const std::uint64_t skip = i == next ? doneOfNext : 0;
            // A piece with more than 1 GiB left contributes 1 GiB and ends the batch; a 2.5 GiB
            // piece takes at least three calls.
            const std::uint64_t size = std::min(pieces[i].size - skip, kLargestCall);
            if (size > 0) {
                calls.push_back({const_cast<char*>(static_cast<const char*>(pieces[i].data)) + skip, size});
            }
            if (size < pieces[i].size - skip) {
                break;  // the rest of this piece goes in the next call
            }
        }
        // Empty only when every remaining piece has size zero, so there is nothing more to write.
        if (calls.empty()) {
            break;
        }
        const ssize_t written = ::writev(descriptor, calls.data(), static_cast<int>(calls.size()));
        if (written < 0) {
            // An interrupted call wrote nothing, so the same batch is sent again.
            if (errno == EINTR) {
                continue;
            }
            failed = true;
            return false;
        }
        // Zero bytes for a non-empty request would never advance, so it is taken as a failure.
        if (written == 0) {
            failed = true;
            return false;
        }
        // Step over what went out, partial pieces included.
        auto left = static_cast<std::uint64_t>(written);
        // For example, pieces of 10 and 20 bytes with 15 written leave next at 1 and doneOfNext at
        // 5.
        while (left > 0 && next < pieces.size()) {
            const std::uint64_t rest = pieces[next].size - doneOfNext;
            if (left >= rest) {
                left -= rest;
                ++next;
                doneOfNext = 0;
            } else {
                doneOfNext += left;
                left = 0;
            }
        }
        // Steps over zero-size pieces so the next batch starts at real data.
        while (next < pieces.size() && pieces[next].size == doneOfNext) {
            ++next;
            doneOfNext = 0;
        }
    }
    return true;
}

bool FileSink::Close() {
    if (descriptor < 0) {
        return false;
    }
    const int result = ::close(descriptor);
    // Cleared whatever close returns, so the destructor never closes it a second time.
    descriptor = -1;
    return result == 0 && !failed;
}
