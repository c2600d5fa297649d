#pragma once

// A file written in one go: opened (replacing what was there), written as a list of pieces,
// then closed. Every write and the close are checked, so that a full device or any other
// write error is a failure and never a shortened file taken for a written one.

#include <cstdint>
#include <string>
#include <vector>

class FileSink {
public:
    struct Piece {
        const void* data;
        std::uint64_t size;
    };

    explicit FileSink(const std::string& path);
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    // Closes a file still open; its result is lost then.
    ~FileSink();

    bool IsOpen() const;
    // Writes the pieces in order, gathered into as few system calls as the platform allows.
    // False from the first error on.
    bool Write(const std::vector<Piece>& pieces);
    // False when closing fails or an earlier write did.
    bool Close();

private:
    int descriptor = -1;
    bool failed = false;
};
