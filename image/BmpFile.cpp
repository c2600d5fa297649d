/*
 * Builds uncompressed BMP files without copying pixels. CreateBmpHeader checks that the width,
 * height and resulting file size fit the format's fields, then fills the file header, the
 * information header and, for grey images, a grey palette. BmpWriter runs that check at
 * construction, together with a check of the source length, and keeps the row sizes. Pieces then
 * lists the header followed by the source rows from bottom to top, each with its padding, ready
 * for FileSink::Write. The pieces point into the writer and the source, so both must outlive the
 * write.
 */
#include "image/BmpFile.h"

#include <limits>
#include <stdexcept>

namespace {

// Width and height go into 32-bit header fields, so each is held to INT32_MAX. The whole file's
// size goes into an unsigned 32-bit field, hence kLargestFile.
constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kPaletteBytes = 256 * 4;
constexpr std::uint64_t kLargestSide = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t kLargestFile = std::numeric_limits<std::uint32_t>::max();
// Padding of a row: never more than three bytes, always zero.
constexpr unsigned char kZeroPadding[3] = {0, 0, 0};

// Three bytes per pixel for BGR and one for grey; for example, width 5 in colour gives 15.
std::uint64_t RowBytes(std::uint64_t width, bool colour) { return width * (colour ? 3 : 1); }

// Rounds up to a multiple of four: 15 gives (15 + 3) / 4 * 4 = 16, and 5 gives 8.
std::uint64_t PaddedRowBytes(std::uint64_t rowBytes) { return (rowBytes + 3) / 4 * 4; }

// Little-endian: the low byte comes first. Put32 writes the low half, then the high half.
void Put16(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void Put32(unsigned char* at, std::uint32_t value) {
    Put16(at, value & 0xFFFFu);
    Put16(at + 2, value >> 16);
}

}  // namespace

BmpHeader CreateBmpHeader(std::uint64_t width, std::uint64_t height, bool colour) {
    if (width > kLargestSide || height > kLargestSide) {
        throw std::length_error("BMP width or height above INT32_MAX");
    }
    BmpHeader header;
    // This is 14 + 40 = 54 bytes for colour and 54 + 1024 = 1078 for grey; pixel data starts right
    // after it.
    header.length = kFileHeaderBytes + kInfoHeaderBytes + (colour ? 0 : kPaletteBytes);
    // Both factors are at most 2^31 and 3 * 2^31 + 3, so the product fits 64 bits.
    const std::uint64_t fileSize = header.length + height * PaddedRowBytes(RowBytes(width, colour));
    if (fileSize > kLargestFile) {
        throw std::length_error("BMP file above 4 GiB");
    }
    // make_unique for an array value-initialises it, so every field not written below stays zero,
    // as does each palette entry's fourth byte.
    header.bytes = std::make_unique<unsigned char[]>(header.length);
    unsigned char* b = header.bytes.get();
    b[0] = 'B';
    b[1] = 'M';
    // Offset 2 holds the whole file size and offset 10 the offset of the pixel data, which equals
    // the header length.
    Put32(b + 2, static_cast<std::uint32_t>(fileSize));
    Put32(b + 10, header.length);
    Put32(b + 14, kInfoHeaderBytes);
    Put32(b + 18, static_cast<std::uint32_t>(width));
    // A positive height marks the rows as stored bottom-up, the order that Pieces produces.
    Put32(b + 22, static_cast<std::uint32_t>(height));
    // One plane, then 24 or 8 bits per pixel.
    Put16(b + 26, 1);
    Put16(b + 28, colour ? 24 : 8);
    if (!colour) {
        unsigned char* palette = b + kFileHeaderBytes + kInfoHeaderBytes;
        // Each entry is blue, green, red and a reserved byte; entry i gives grey value i the grey
        // i in all three channels.
        for (std::uint32_t i = 0; i < 256; ++i) {
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<unsigned char>(i);
        }
    }
    return header;
}

// Members are set in declaration order, so rowBytes is ready before paddedRowBytes uses it. If
// CreateBmpHeader throws, the length check never runs.
BmpWriter::BmpWriter(const void* pixels, std::uint64_t length, std::uint64_t width, std::uint64_t height,
                     bool colour)
    : pixels(static_cast<const unsigned char*>(pixels)),
      height(height),
      rowBytes(RowBytes(width, colour)),
      paddedRowBytes(PaddedRowBytes(rowBytes)),
      header(CreateBmpHeader(width, height, colour)) {
    // The header check has already held height to 2^31 - 1 and rowBytes to 3 × (2^31 - 1), so the
    // product cannot overflow. A null source passes only when there are no bytes to read, as with
    // width or height zero.
    if (length < height * rowBytes || (pixels == nullptr && height * rowBytes > 0)) {
        throw std::length_error("BMP source shorter than its width, height and format need");
    }
}

std::vector<FileSink::Piece> BmpWriter::Pieces() const {
    // Rows go out straight from the source, so that saving copies no pixel in memory.
    const std::uint64_t padding = paddedRowBytes - rowBytes;
    std::vector<FileSink::Piece> pieces;
    // One piece for the header, plus one or two per row depending on whether rows need padding.
    pieces.reserve(1 + height * (padding > 0 ? 2 : 1));
    pieces.push_back({header.bytes.get(), header.length});
    // Runs row = height - 1 down to 0; for height 3 it visits rows 2, 1 and 0. Height 0 adds no
    // row.
    for (std::uint64_t row = height; row-- > 0;) {
        pieces.push_back({pixels + row * rowBytes, rowBytes});
        if (padding > 0) {
            // Every padding piece points at the same shared zero bytes.
            pieces.push_back({kZeroPadding, padding});
        }
    }
    return pieces;
}
