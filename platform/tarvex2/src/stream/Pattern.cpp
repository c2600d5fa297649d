// Moving test patterns for every pixel format of the standard camera.
//
// Grey (mono formats and the blue Bayer sites): a ramp along x, with pattern 2 also along y and moving
// by four steps per frame. Red follows the column, green the row, each over the whole image.
#include <cstring>
#include <vector>

#include "stream/PixelFormats.h"
#include "stream/Stream.h"

namespace TARVEX2::detail {

namespace {

// Packs `bits`-bit samples LSB first, as the PFNC "p" formats do.
class BitWriter {
public:
    BitWriter(unsigned char* out, uint64_t capacity) : out_(out), capacity_(capacity) {}
    // Appends the low `bits` bits of value after any pending bits and emits each complete byte low
    // byte first. For example, a 10-bit sample put into an empty writer emits one byte and keeps
    // two bits pending.
    void Put(uint32_t value, unsigned bits)
    {
        acc_ |= static_cast<uint64_t>(value & ((1u << bits) - 1)) << used_;
        used_ += bits;
        while (used_ >= 8) {
            // Bytes past capacity are dropped, but the accumulator still advances, so a short
            // buffer receives only the start of the stream.
            if (pos_ < capacity_)
                out_[pos_++] = static_cast<unsigned char>(acc_ & 0xFF);
            acc_ >>= 8;
            used_ -= 8;
        }
    }
    // Flushes a final partial byte, zero in its unused high bits, and resets the bit state. pos_
    // is kept, so later Puts continue after that byte.
    void Finish()
    {
        if (used_ > 0 && pos_ < capacity_)
            out_[pos_++] = static_cast<unsigned char>(acc_ & 0xFF);
        used_ = 0;
        acc_ = 0;
    }

private:
    unsigned char* out_;
    uint64_t capacity_;
    uint64_t pos_ = 0;
    uint64_t acc_ = 0;
    unsigned used_ = 0;
};

// Bits per stored sample: the packed width for packed formats, 10 or 12 for 16-bit mono containers
// whose name contains that number (Mono12 gives 12, BayerRG16 gives 16), otherwise 8.
unsigned SampleBits(const PixelFormatInfo& format, const std::string& name)
{
    if (format.packed)
        return format.bitsPerPixel;
    if (format.channels == 1 && format.bitsPerPixel == 16) {
        if (name.find("10") != std::string::npos)
            return 10;
        if (name.find("12") != std::string::npos)
            return 12;
        return 16;
    }
    return 8;
}

} // namespace

// Writes one frame of the chosen pattern into out and never writes past capacity. Pattern 0 is
// black, 2 moves with frameId, and any other nonzero value gives the still pattern. The offsets
// place the frame within the full sensor, so a region shows its own part of the same picture.
void FillPattern(unsigned char* out, uint64_t capacity, const std::string& pixelFormat, uint64_t width,
                 uint64_t height, uint64_t offsetX, uint64_t offsetY, uint64_t frameId, int64_t pattern)
{
    const PixelFormatInfo* format = FindPixelFormat(pixelFormat);
    // Unknown formats and empty frames leave the buffer untouched.
    if (!format || capacity == 0 || width == 0 || height == 0)
        return;
    if (pattern == 0) {
        std::memset(out, 0, capacity);
        return;
    }
    const bool moving = pattern == 2;
    // Frame 3 gives shift 12, moving every ramp twelve steps.
    const uint64_t shift = moving ? frameId * 4 : 0;
    // 16-bit channel values: red per column, green per row.
    std::vector<uint16_t> red(width);
    // Scales the column to 0..255 over the width and repeats that byte in both halves: width 640
    // and x 320 give 128, stored as 0x8080.
    for (uint64_t x = 0; x < width; ++x)
        red[x] = static_cast<uint16_t>(((((x + offsetX) * 256 / width) + shift) & 0xFF) * 257);
    auto green = [&](uint64_t y) {
        return static_cast<uint16_t>(((((y + offsetY) * 256 / height) + shift) & 0xFF) * 257);
    };
    // Grey of (x, y) is ((x + offsetX + rowAdd) * 257) & 0xFFFF.
    auto rowAdd = [&](uint64_t y) { return moving ? y + offsetY + shift : 0; };
    auto grey = [](uint64_t v) { return static_cast<uint16_t>((v * 257) & 0xFFFF); };

    const unsigned bits = SampleBits(*format, pixelFormat);
    // Returns a full 16-bit value for one pixel; callers shift it down to the format's sample
    // width.
    auto sample = [&](uint64_t x, uint64_t y, uint64_t add, uint16_t g) -> uint16_t {
        if (!format->bayer)
            return grey(x + offsetX + add);
        // Parity uses sensor coordinates, so an odd offset does not change which colour a site
        // gets. Even row with even column takes red, the mixed sites take green, and odd row with
        // odd column takes the grey ramp.
        const bool evenRow = ((y + offsetY) & 1) == 0, evenCol = ((x + offsetX) & 1) == 0;
        return evenRow ? (evenCol ? red[x] : g) : (evenCol ? g : grey(x + offsetX + add));
    };

    if (format->packed) {
        BitWriter writer(out, capacity);
        for (uint64_t y = 0; y < height; ++y) {
            const uint64_t add = rowAdd(y);
            const uint16_t g = green(y);
            for (uint64_t x = 0; x < width; ++x)
                writer.Put(sample(x, y, add, g) >> (16 - bits), bits);
        }
        writer.Finish();
        return;
    }
    if (format->channels == 1) {
        const uint64_t bytesPerPixel = format->bitsPerPixel / 8;
        for (uint64_t y = 0; y < height; ++y) {
            // Stops at the first row that would not fit, leaving that row and all later rows
            // unwritten.
            if ((y + 1) * width * bytesPerPixel > capacity)
                return;
            const uint64_t add = rowAdd(y);
            const uint16_t g = green(y);
            if (bytesPerPixel == 1) {
                unsigned char* row = out + y * width;
                if (!format->bayer) {
                    // Writes the ramp's low byte directly; while the sum stays below 256, this
                    // equals the grey value's high byte.
                    const uint64_t base = offsetX + add;
                    for (uint64_t x = 0; x < width; ++x)
                        row[x] = static_cast<unsigned char>(base + x);
                } else {
                    for (uint64_t x = 0; x < width; ++x)
                        row[x] = static_cast<unsigned char>(sample(x, y, add, g) >> 8);
                }
            } else {
                unsigned char* row = out + y * width * 2;
                for (uint64_t x = 0; x < width; ++x) {
                    // Right-aligns the sample in its 16-bit word and stores the low byte first:
                    // Mono12 turns 0x8080 into 0x808, stored as 08 08.
                    const uint16_t v = static_cast<uint16_t>(sample(x, y, add, g) >> (16 - bits));
                    row[2 * x] = static_cast<unsigned char>(v & 0xFF);
                    row[2 * x + 1] = static_cast<unsigned char>(v >> 8);
                }
            }
        }
        return;
    }
    if (pixelFormat == "YCbCr422_8") {
        for (uint64_t y = 0; y < height && (y + 1) * width * 2 <= capacity; ++y) {
            unsigned char* row = out + y * width * 2;
            const uint64_t base = offsetX + rowAdd(y);
            for (uint64_t x = 0; x < width; ++x) {
                row[2 * x] = static_cast<unsigned char>(base + x);
                // Every second byte is a chroma sample. 128 is neutral for both Cb and Cr, so the
                // image shows only the luma ramp.
                row[2 * x + 1] = 128;
            }
        }
        return;
    }
    // BGR8 and BGRa8 swap the first and third bytes; the other colour formats store red first.
    const bool bgr = pixelFormat.rfind("BGR", 0) == 0;
    const unsigned channels = format->channels;
    for (uint64_t y = 0; y < height && (y + 1) * width * channels <= capacity; ++y) {
        unsigned char* row = out + y * width * channels;
        const uint64_t base = offsetX + rowAdd(y);
        // Red and green keep their high byte, giving 8-bit ramps, while blue is the grey ramp's
        // low byte.
        const auto g = static_cast<unsigned char>(green(y) >> 8);
        for (uint64_t x = 0; x < width; ++x) {
            unsigned char* p = row + x * channels;
            const auto r = static_cast<unsigned char>(red[x] >> 8);
            const auto b = static_cast<unsigned char>(base + x);
            p[0] = bgr ? b : r;
            p[1] = g;
            p[2] = bgr ? r : b;
            // Alpha is fully opaque.
            if (channels == 4)
                p[3] = 255;
        }
    }
}

} // namespace TARVEX2::detail
