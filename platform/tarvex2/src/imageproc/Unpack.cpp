#include "Unpack.h"

#include <cstring>

#include "Kernel.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARVEX2_HAS_SIMD_UNPACK 1
#endif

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

#ifdef TARVEX2_HAS_SIMD_UNPACK
// Eight pixels per step. Each 16-bit (14 bits: 32-bit) lane gathers the bytes that hold its pixel with one
// shuffle, then shifts and masks it. A step loads 16 bytes, so the loops stop while 16 are left and the
// scalar kernels finish. Results equal the scalar kernels' bit for bit.

// 10 bits: pixel k starts at bit 10k; a multiply aligns every pixel's top bit to bit 15, then all shift down.
__attribute__((target("ssse3"))) std::size_t UnpackLsb10Ssse3(const std::uint8_t* src, std::size_t groups,
                                                              std::uint16_t* out) {
    const __m128i gather = _mm_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9);
    const __m128i align = _mm_setr_epi16(64, 16, 4, 1, 64, 16, 4, 1);
    const std::size_t bytes = 5 * groups;
    std::size_t g = 0;
    for (; 5 * g + 16 <= bytes; g += 2) {
        const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 5 * g)), gather);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * g), _mm_srli_epi16(_mm_mullo_epi16(v, align), 6));
    }
    return g;
}

// 12 bits: even pixels are the low 12 bits of their two bytes, odd ones the high 12.
__attribute__((target("ssse3"))) std::size_t UnpackLsb12Ssse3(const std::uint8_t* src, std::size_t groups,
                                                              std::uint16_t* out) {
    const __m128i gather = _mm_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11);
    const __m128i even = _mm_setr_epi16(0x0FFF, 0, 0x0FFF, 0, 0x0FFF, 0, 0x0FFF, 0);
    const __m128i odd = _mm_setr_epi16(0, -1, 0, -1, 0, -1, 0, -1);
    const std::size_t bytes = 3 * groups;
    std::size_t g = 0;
    for (; 3 * g + 16 <= bytes; g += 4) {
        const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * g)), gather);
        const __m128i pixels = _mm_or_si128(_mm_and_si128(v, even), _mm_and_si128(_mm_srli_epi16(v, 4), odd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * g), pixels);
    }
    return g;
}

// 14 bits span up to three bytes: 32-bit lanes, a multiply puts each pixel's top bit at bit 31.
__attribute__((target("sse4.1"))) std::size_t UnpackLsb14Sse41(const std::uint8_t* src, std::size_t groups,
                                                               std::uint16_t* out) {
    const __m128i gatherLow = _mm_setr_epi8(0, 1, 2, -1, 1, 2, 3, -1, 3, 4, 5, -1, 5, 6, 7, -1);
    const __m128i gatherHigh = _mm_setr_epi8(7, 8, 9, -1, 8, 9, 10, -1, 10, 11, 12, -1, 12, 13, 14, -1);
    const __m128i align = _mm_setr_epi32(1 << 18, 1 << 12, 1 << 14, 1 << 16);
    const std::size_t bytes = 7 * groups;
    std::size_t g = 0;
    for (; 7 * g + 16 <= bytes; g += 2) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 7 * g));
        const __m128i low = _mm_srli_epi32(_mm_mullo_epi32(_mm_shuffle_epi8(v, gatherLow), align), 18);
        const __m128i high = _mm_srli_epi32(_mm_mullo_epi32(_mm_shuffle_epi8(v, gatherHigh), align), 18);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * g), _mm_packus_epi32(low, high));
    }
    return g;
}
#endif

// Unpacks whole groups: the vector kernel where the processor has one, the scalar kernel for the rest.
void UnpackLsbGroups(int bits, const std::uint8_t* src, std::size_t groups, std::uint16_t* out) {
    const std::size_t groupPixels = bits == 12 ? 2 : 4;
    const std::size_t groupBytes = groupPixels * static_cast<std::size_t>(bits) / 8;
    std::size_t done = 0;
#ifdef TARVEX2_HAS_SIMD_UNPACK
    __builtin_cpu_init();  // idempotent; makes the check valid even before static constructors ran
    if (bits == 10 && __builtin_cpu_supports("ssse3")) {
        done = UnpackLsb10Ssse3(src, groups, out);
    } else if (bits == 12 && __builtin_cpu_supports("ssse3")) {
        done = UnpackLsb12Ssse3(src, groups, out);
    } else if (bits == 14 && __builtin_cpu_supports("sse4.1")) {
        done = UnpackLsb14Sse41(src, groups, out);
    }
#endif
    src += done * groupBytes;
    out += done * groupPixels;
    groups -= done;
    if (bits == 10) {
        UnpackLsb10(src, groups, out);
    } else if (bits == 12) {
        UnpackLsb12(src, groups, out);
    } else {
        UnpackLsb14(src, groups, out);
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
            UnpackLsbGroups(bits, src, groups, out + i);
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
