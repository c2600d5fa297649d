/*
 * Shared helpers for the processor tests. They make images from byte vectors, convert a buffer
 * from one named format to another, and return a copy of the result bytes. Reference encoders
 * build little-endian words and both bit packings from plain samples. Images are held as ImagePtr,
 * which calls Release when it goes out of scope.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarvex2/ImageProcessor.h"

namespace imageproc_test {

using Bytes = std::vector<std::uint8_t>;

// Gives a consumer-library image back when the test no longer needs it.
struct ImageDeleter {
    void operator()(TARVEX2::Image* image) const {
        if (image != nullptr) {
            image->Release();
        }
    }
};
using ImagePtr = std::unique_ptr<TARVEX2::Image, ImageDeleter>;

inline ImagePtr Wrap(TARVEX2::ImageProcessor& processor, const Bytes& data, std::uint64_t width,
                     std::uint64_t height, const std::string& format) {
    return ImagePtr(processor.CreateImage(width, height, format.c_str(), data.data(), data.size()));
}

inline Bytes Pixels(const TARVEX2::Image& image) {
    // Copies GetLength bytes out, so the returned vector outlives the image.
    const auto* p = static_cast<const std::uint8_t*>(image.GetBuffer());
    return Bytes(p, p + image.GetLength());
}

inline Bytes Convert(TARVEX2::ImageProcessor& processor, const Bytes& data, std::uint64_t width,
                     std::uint64_t height, const std::string& from, const std::string& to) {
    // The source stays alive until the result is built, and both are released when Convert
    // returns, after the bytes have been copied.
    ImagePtr source = Wrap(processor, data, width, height, from);
    ImagePtr result(processor.CreateTransformedImage(source.get(), to.c_str()));
    return Pixels(*result);
}

inline void SetEntry(TARVEX2::ImageProcessor& processor, const char* node, const char* entry) {
    processor.GetNode(node)->SetValue(entry);
}

// Little-endian 16-bit words.
inline Bytes Words(const std::vector<std::uint16_t>& values) {
    // For example, 0x0ABC becomes {BC, 0A}.
    Bytes out(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        out[2 * i] = static_cast<std::uint8_t>(values[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(values[i] >> 8);
    }
    return out;
}

// Reference packers, written bit by bit so that they share nothing with the processor's unpacking.
inline Bytes PackLsbFirst(const std::vector<std::uint16_t>& values, int bits) {
    // Sample bits are laid end to end from bit 0 of byte 0, and the byte count is rounded up.
    // Twelve-bit 0xAB1 then 0xCD2 gives {B1, 2A, CD}.
    Bytes out((values.size() * bits + 7) / 8, 0);
    std::size_t bit = 0;
    for (std::uint16_t v : values) {
        for (int k = 0; k < bits; ++k, ++bit) {
            if ((v >> k) & 1) {
                out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | (1u << (bit % 8)));
            }
        }
    }
    return out;
}

// Two pixels in three bytes: high bits in bytes 0 and 2, low bits in the nibbles of byte 1.
inline Bytes PackGev(const std::vector<std::uint16_t>& values, int bits) {
    const int low = bits - 8;
    // Three bytes per pair of pixels; an odd last pixel gets only the first two bytes of its
    // group, so 3 pixels take 5 bytes.
    Bytes out((values.size() * 3 + 1) / 2, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint8_t* g = out.data() + 3 * (i / 2);
        const unsigned v = values[i];
        const unsigned lowBits = v & ((1u << low) - 1);
        if (i % 2 == 0) {
            // For 12 bits, 0xABC puts 0xAB in byte 0 and 0xC in the low nibble of byte 1; the odd
            // pixel of the pair uses byte 2 and the high nibble.
            g[0] = static_cast<std::uint8_t>(v >> low);
            g[1] = static_cast<std::uint8_t>(g[1] | lowBits);
        } else {
            g[2] = static_cast<std::uint8_t>(v >> low);
            g[1] = static_cast<std::uint8_t>(g[1] | (lowBits << 4));
        }
    }
    return out;
}

}  // namespace imageproc_test
