#pragma once

// Uncompressed BMP files: 24-bit BGR or 8-bit grey with a grey palette, rows stored
// bottom-up and padded to four bytes.

#include <cstdint>
#include <memory>
#include <vector>

#include "image/FileSink.h"

// The header bytes of one file: the file header, the 40-byte information header and, for
// grey files, the 256-entry grey palette.
struct BmpHeader {
    std::uint32_t length = 0;
    std::unique_ptr<unsigned char[]> bytes;
};

// Raises std::length_error when width or height exceed INT32_MAX or the file would not
// fit the format's 32-bit size field.
BmpHeader CreateBmpHeader(std::uint64_t width, std::uint64_t height, bool colour);

// One image ready to be written as a BMP file. Every size is checked on construction, so
// that nothing is written for an image the format cannot hold.
class BmpWriter {
public:
    // `pixels`: `length` bytes of tightly packed rows, top row first (BGR8 or Mono8).
    // Raises std::length_error for sizes CreateBmpHeader refuses and for a source shorter
    // than width x height x bytes per pixel.
    BmpWriter(const void* pixels, std::uint64_t length, std::uint64_t width, std::uint64_t height, bool colour);

    // The header and the rows, last row first, each followed by its zero padding; they
    // point into this writer and the source pixels.
    std::vector<FileSink::Piece> Pieces() const;

private:
    const unsigned char* pixels;
    std::uint64_t height;
    std::uint64_t rowBytes;
    std::uint64_t paddedRowBytes;
    BmpHeader header;
};
