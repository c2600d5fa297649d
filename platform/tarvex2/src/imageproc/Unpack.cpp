#include "Unpack.h"

#include <cstring>

#include "Kernel.h"

namespace TARVEX2::imageproc {
namespace {

TARVEX2_KERNEL void UnpackBytes(const std::uint8_t* src, std::size_t count, std::uint16_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = src[i];
    }
}

TARVEX2_KERNEL void UnpackWords(const std::uint8_t* src, std::size_t count, std::uint16_t mask,
                                std::uint16_t* out) {
    std::memcpy(out, src, count * 2);  // little-endian host, as the formats are
    for (std::size_t i = 0; i < count; ++i) {
        out[i] &= mask;
    }
}

// Two pixels in three bytes; the low bits of both sit in the middle byte.
TARVEX2_KERNEL void UnpackGevPairs(const std::uint8_t* src, std::size_t pairs, int bits, std::uint16_t* out) {
    const int low = bits - 8;
    const unsigned lowMask = (1u << low) - 1;
    for (std::size_t j = 0; j < pairs; ++j) {
        const unsigned b0 = src[3 * j], b1 = src[3 * j + 1], b2 = src[3 * j + 2];
        out[2 * j] = static_cast<std::uint16_t>((b0 << low) | (b1 & lowMask));
        out[2 * j + 1] = static_cast<std::uint16_t>((b2 << low) | ((b1 >> 4) & lowMask));
    }
}

std::uint16_t GevPixel(const std::uint8_t* data, std::uint64_t i, int bits) {
    const std::uint8_t* g = data + 3 * (i / 2);
    const int low = bits - 8;
    const unsigned lowMask = (1u << low) - 1;
    if ((i & 1) == 0) {
        return static_cast<std::uint16_t>((g[0] << low) | (g[1] & lowMask));
    }
    return static_cast<std::uint16_t>((g[2] << low) | ((g[1] >> 4) & lowMask));
}

TARVEX2_KERNEL void UnpackLsb10(const std::uint8_t* src, std::size_t groups, std::uint16_t* out) {
    for (std::size_t j = 0; j < groups; ++j) {
        const std::uint8_t* b = src + 5 * j;
        out[4 * j] = static_cast<std::uint16_t>(b[0] | ((b[1] & 0x03) << 8));
        out[4 * j + 1] = static_cast<std::uint16_t>((b[1] >> 2) | ((b[2] & 0x0F) << 6));
        out[4 * j + 2] = static_cast<std::uint16_t>((b[2] >> 4) | ((b[3] & 0x3F) << 4));
        out[4 * j + 3] = static_cast<std::uint16_t>((b[3] >> 6) | (b[4] << 2));
    }
}

TARVEX2_KERNEL void UnpackLsb12(const std::uint8_t* src, std::size_t groups, std::uint16_t* out) {
    for (std::size_t j = 0; j < groups; ++j) {
        const std::uint8_t* b = src + 3 * j;
        out[2 * j] = static_cast<std::uint16_t>(b[0] | ((b[1] & 0x0F) << 8));
        out[2 * j + 1] = static_cast<std::uint16_t>((b[1] >> 4) | (b[2] << 4));
    }
}

TARVEX2_KERNEL void UnpackLsb14(const std::uint8_t* src, std::size_t groups, std::uint16_t* out) {
    for (std::size_t j = 0; j < groups; ++j) {
        const std::uint8_t* b = src + 7 * j;
        std::uint64_t v = 0;
        for (int k = 0; k < 7; ++k) {
            v |= static_cast<std::uint64_t>(b[k]) << (8 * k);
        }
        for (int k = 0; k < 4; ++k) {
            out[4 * j + k] = static_cast<std::uint16_t>((v >> (14 * k)) & 0x3FFF);
        }
    }
}

// Reads exactly the bytes that hold pixel i of a least-significant-bit-first stream.
std::uint16_t LsbPixel(const std::uint8_t* data, std::uint64_t i, int bits) {
    const std::uint64_t bit = i * static_cast<unsigned>(bits);
    const std::uint8_t* b = data + bit / 8;
    const unsigned shift = bit % 8;
    const unsigned bytes = (shift + bits + 7) / 8;
    std::uint32_t v = 0;
    for (unsigned k = 0; k < bytes; ++k) {
        v |= static_cast<std::uint32_t>(b[k]) << (8 * k);
    }
    return static_cast<std::uint16_t>((v >> shift) & ((1u << bits) - 1));
}

}  // namespace

void UnpackSamples(const PixelFormatInfo& format, const std::uint8_t* data, std::uint64_t first,
                   std::size_t count, std::uint16_t* out) {
    const int bits = format.bits;
    switch (format.packing) {
        case Packing::Byte:
            UnpackBytes(data + first, count, out);
            return;
        case Packing::Word:
            UnpackWords(data + 2 * first, count, static_cast<std::uint16_t>((1u << bits) - 1), out);
            return;
        case Packing::GevPacked: {
            std::size_t i = 0;
            if (count > 0 && (first & 1)) {
                out[i++] = GevPixel(data, first, bits);
            }
            const std::size_t pairs = (count - i) / 2;
            UnpackGevPairs(data + 3 * ((first + i) / 2), pairs, bits, out + i);
            for (i += 2 * pairs; i < count; ++i) {
                out[i] = GevPixel(data, first + i, bits);
            }
            return;
        }
        case Packing::LsbPacked: {
            // A group is the smallest run of pixels that ends on a byte boundary.
            const std::size_t groupPixels = bits == 12 ? 2 : 4;
            const std::size_t groupBytes = groupPixels * bits / 8;
            std::size_t i = 0;
            while (i < count && (first + i) % groupPixels != 0) {
                out[i] = LsbPixel(data, first + i, bits);
                ++i;
            }
            const std::size_t groups = (count - i) / groupPixels;
            const std::uint8_t* src = data + (first + i) / groupPixels * groupBytes;
            if (bits == 10) {
                UnpackLsb10(src, groups, out + i);
            } else if (bits == 12) {
                UnpackLsb12(src, groups, out + i);
            } else {
                UnpackLsb14(src, groups, out + i);
            }
            for (i += groups * groupPixels; i < count; ++i) {
                out[i] = LsbPixel(data, first + i, bits);
            }
            return;
        }
        default:
            return;  // multi-component formats are decoded elsewhere
    }
}

}  // namespace TARVEX2::imageproc
