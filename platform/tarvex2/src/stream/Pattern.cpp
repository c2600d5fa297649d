// Moving test patterns for every pixel format of the standard camera.
#include <cstring>

#include "stream/PixelFormats.h"
#include "stream/Stream.h"

namespace TARVEX2::detail {

namespace {

// Colour of a pixel as 16-bit channels (R, G, B); the grey value is the same for mono formats.
struct Rgb {
    uint32_t r, g, b;
};

Rgb Colour(uint64_t x, uint64_t y, uint64_t width, uint64_t height, uint64_t frame, int64_t pattern)
{
    if (pattern == 0)
        return {0, 0, 0};
    const uint64_t shift = pattern == 2 ? frame * 4 : 0;
    const uint32_t grey = static_cast<uint32_t>(((x + (pattern == 2 ? y : 0) + shift) * 257) & 0xFFFF);
    const uint32_t r = static_cast<uint32_t>(((x * 256 / (width ? width : 1)) + shift) & 0xFF) * 257;
    const uint32_t g = static_cast<uint32_t>(((y * 256 / (height ? height : 1)) + shift) & 0xFF) * 257;
    (void)grey;
    return {r, g, grey};
}

uint32_t Grey(uint64_t x, uint64_t y, uint64_t frame, int64_t pattern)
{
    if (pattern == 0)
        return 0;
    const uint64_t v = pattern == 2 ? x + y + frame * 4 : x;
    return static_cast<uint32_t>((v * 257) & 0xFFFF);
}

// Packs `bits`-bit samples LSB first, as the PFNC "p" formats do.
class BitWriter {
public:
    BitWriter(unsigned char* out, uint64_t capacity) : out_(out), capacity_(capacity) {}
    void Put(uint32_t value, unsigned bits)
    {
        acc_ |= static_cast<uint64_t>(value & ((1u << bits) - 1)) << used_;
        used_ += bits;
        while (used_ >= 8) {
            Emit(static_cast<unsigned char>(acc_ & 0xFF));
            acc_ >>= 8;
            used_ -= 8;
        }
    }
    void Finish()
    {
        if (used_ > 0)
            Emit(static_cast<unsigned char>(acc_ & 0xFF));
        used_ = 0;
        acc_ = 0;
    }

private:
    void Emit(unsigned char byte)
    {
        if (pos_ < capacity_)
            out_[pos_++] = byte;
    }
    unsigned char* out_;
    uint64_t capacity_;
    uint64_t pos_ = 0;
    uint64_t acc_ = 0;
    unsigned used_ = 0;
};

} // namespace

void FillPattern(unsigned char* out, uint64_t capacity, const std::string& pixelFormat, uint64_t width,
                 uint64_t height, uint64_t offsetX, uint64_t offsetY, uint64_t frameId, int64_t pattern)
{
    const PixelFormatInfo* format = FindPixelFormat(pixelFormat);
    if (!format || capacity == 0) {
        return;
    }
    if (pattern == 0) {
        std::memset(out, 0, capacity);
        return;
    }
    const unsigned depth = format->packed ? format->bitsPerPixel
                           : (format->bitsPerPixel == 16 && format->channels == 1)
                               ? (pixelFormat.find("10") != std::string::npos   ? 10u
                                  : pixelFormat.find("12") != std::string::npos ? 12u
                                                                                : 16u)
                               : 8u;
    auto sample = [&](uint64_t x, uint64_t y) -> uint32_t {
        const uint64_t sx = x + offsetX, sy = y + offsetY;
        if (format->bayer) {
            // RG pattern: R at even/even, G at even/odd and odd/even, B at odd/odd.
            const Rgb c = Colour(sx, sy, width, height, frameId, pattern);
            const bool evenRow = (sy % 2) == 0, evenCol = (sx % 2) == 0;
            return evenRow ? (evenCol ? c.r : c.g) : (evenCol ? c.g : c.b);
        }
        return Grey(sx, sy, frameId, pattern);
    };
    const uint64_t pixels = width * height;
    if (format->packed) {
        BitWriter writer(out, capacity);
        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t x = 0; x < width; ++x)
                writer.Put(sample(x, y) >> (16 - depth), depth);
        writer.Finish();
        return;
    }
    if (format->channels == 1) {
        if (format->bitsPerPixel == 8) {
            for (uint64_t y = 0; y < height; ++y) {
                unsigned char* row = out + y * width;
                if ((y + 1) * width > capacity)
                    return;
                for (uint64_t x = 0; x < width; ++x)
                    row[x] = static_cast<unsigned char>(sample(x, y) >> 8);
            }
            return;
        }
        for (uint64_t i = 0; i < pixels && (i + 1) * 2 <= capacity; ++i) {
            const uint16_t v = static_cast<uint16_t>(sample(i % width, i / width) >> (16 - depth));
            out[2 * i] = static_cast<unsigned char>(v & 0xFF);
            out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
        }
        return;
    }
    const std::string name = pixelFormat;
    if (name == "YCbCr422_8") {
        for (uint64_t i = 0; i < pixels && (i + 1) * 2 <= capacity; ++i) {
            const uint64_t x = i % width, y = i / width;
            out[2 * i] = static_cast<unsigned char>(Grey(x + offsetX, y + offsetY, frameId, pattern) >> 8);
            out[2 * i + 1] = 128;
        }
        return;
    }
    const bool bgr = name.rfind("BGR", 0) == 0;
    const unsigned channels = format->channels;
    for (uint64_t i = 0; i < pixels && (i + 1) * channels <= capacity; ++i) {
        const Rgb c = Colour(i % width + offsetX, i / width + offsetY, width, height, frameId, pattern);
        unsigned char* p = out + i * channels;
        p[0] = static_cast<unsigned char>((bgr ? c.b : c.r) >> 8);
        p[1] = static_cast<unsigned char>(c.g >> 8);
        p[2] = static_cast<unsigned char>((bgr ? c.r : c.b) >> 8);
        if (channels == 4)
            p[3] = 255;
    }
}

} // namespace TARVEX2::detail
