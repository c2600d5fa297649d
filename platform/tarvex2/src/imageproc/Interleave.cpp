/*
 * Splits interleaved three-byte pixels into three byte planes, and joins three planes back into
 * three-byte pixels or into four-byte pixels with an alpha of 0xFF. On x86-64 GCC-compatible
 * builds, Interleave3 and Deinterleave3 check on every call whether the running processor has
 * SSSE3 and use pshufb masks if so; otherwise they use scalar loops. The opaque variant uses only
 * SSE2 unpacks, which every x86-64 processor has, so it needs no check. Each vector loop handles
 * 16 pixels per pass and gives the remainder to the matching scalar loop, so any n works,
 * including zero.
 */
#include "Interleave.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARVEX2_HAS_SSSE3_PATH 1
#endif

namespace TARVEX2::imageproc {
namespace {

// With Opaque, pixel i fills out[4i..4i+3]: pixel 2, for example, writes out[8..11], the last byte
// being 0xFF.
template <bool Opaque>
void InterleaveScalar(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, std::size_t n,
                      std::uint8_t* out) {
    constexpr std::size_t step = Opaque ? 4 : 3;
    for (std::size_t i = 0; i < n; ++i) {
        out[step * i] = a[i];
        out[step * i + 1] = b[i];
        out[step * i + 2] = c[i];
        if constexpr (Opaque) {
            out[step * i + 3] = 0xFF;
        }
    }
}

void DeinterleaveScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* a, std::uint8_t* b, std::uint8_t* c) {
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = in[3 * i];
        b[i] = in[3 * i + 1];
        c[i] = in[3 * i + 2];
    }
}

#ifdef TARVEX2_HAS_SSSE3_PATH
// The interleave masks come from the header, so the scalar layout and the SSSE3 layout share one
// definition.
constexpr const ShuffleMasks& kShuffleMasks = kInterleaveMasks;

// Byte i of channel ch comes from input byte 3i + ch, which sits in input block (3i + ch) / 16.
constexpr ShuffleMasks MakeSplitMasks() {
    ShuffleMasks m{};
    for (int t = 0; t < 3; ++t) {
        for (int ch = 0; ch < 3; ++ch) {
            for (int i = 0; i < 16; ++i) {
                const int j = 3 * i + ch;
                // An entry of 0x80 makes pshufb write zero, so OR-ing the three block shuffles
                // builds the plane. For example, for ch = 1 and i = 5, j = 16 sits in block 1 at
                // byte 0, and blocks 0 and 2 get 0x80 there.
                m.bytes[t][ch][i] = static_cast<std::uint8_t>(j / 16 == t ? j % 16 : 0x80);
            }
        }
    }
    return m;
}

constexpr ShuffleMasks kSplitMasks = MakeSplitMasks();

__attribute__((target("ssse3"))) void Deinterleave3Ssse3(const std::uint8_t* in, std::size_t n, std::uint8_t* a,
                                                         std::uint8_t* b, std::uint8_t* c) {
    __m128i m[3][3];
    for (int t = 0; t < 3; ++t) {
        for (int ch = 0; ch < 3; ++ch) {
            // _mm_load_si128 needs 16-byte alignment. ShuffleMasks is alignas(16) and each [t][ch]
            // row is 16 bytes, so every row starts aligned.
            m[t][ch] = _mm_load_si128(reinterpret_cast<const __m128i*>(kSplitMasks.bytes[t][ch]));
        }
    }
    std::uint8_t* out[3] = {a, b, c};
    std::size_t i = 0;
    // Each pass reads 48 input bytes (16 pixels) as three unaligned blocks and writes 16 bytes to
    // each plane. The loop stops before a block would pass the end of the input.
    for (; i + 16 <= n; i += 16) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i + 32));
        for (int ch = 0; ch < 3; ++ch) {
            const __m128i plane = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, m[0][ch]), _mm_shuffle_epi8(v1, m[1][ch])),
                                               _mm_shuffle_epi8(v2, m[2][ch]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[ch] + i), plane);
        }
    }
    // Fewer than 16 pixels remain, and they are handled by the scalar loop starting where the
    // vector loop stopped.
    DeinterleaveScalar(in + 3 * i, n - i, a + i, b + i, c + i);
}

__attribute__((target("ssse3"))) void Interleave3Ssse3(const std::uint8_t* a, const std::uint8_t* b,
                                                       const std::uint8_t* c, std::size_t n, std::uint8_t* out) {
    __m128i m[3][3];
    for (int t = 0; t < 3; ++t) {
        for (int ch = 0; ch < 3; ++ch) {
            m[t][ch] = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffleMasks.bytes[t][ch]));
        }
    }
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        for (int t = 0; t < 3; ++t) {
            // Output block t takes bytes from all three planes, and each mask zeroes the positions
            // owned by the other two channels.
            const __m128i block = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(va, m[t][0]), _mm_shuffle_epi8(vb, m[t][1])),
                                               _mm_shuffle_epi8(vc, m[t][2]));
            // Blocks 0, 1 and 2 land back to back, covering the 48 bytes of these 16 pixels.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 16 * t), block);
        }
    }
    InterleaveScalar<false>(a + i, b + i, c + i, n - i, out + 3 * i);
}

void Interleave3OpaqueSse2(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, std::size_t n,
                           std::uint8_t* out) {
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        // Byte unpacking gives a0 b0 a1 b1 ... and, with the all-0xFF register, c0 FF c1 FF ...
        const __m128i ab0 = _mm_unpacklo_epi8(va, vb), ab1 = _mm_unpackhi_epi8(va, vb);
        const __m128i cf0 = _mm_unpacklo_epi8(vc, opaque), cf1 = _mm_unpackhi_epi8(vc, opaque);
        auto* o = reinterpret_cast<__m128i*>(out + 4 * i);
        // Unpacking 16-bit words joins (a, b) with (c, FF) into a0 b0 c0 FF a1 b1 c1 FF ..., four
        // pixels per store and 64 bytes per 16 pixels.
        _mm_storeu_si128(o, _mm_unpacklo_epi16(ab0, cf0));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(ab0, cf0));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(ab1, cf1));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(ab1, cf1));
    }
    InterleaveScalar<true>(a + i, b + i, c + i, n - i, out + 4 * i);
}
#endif

}  // namespace

void Interleave3(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, std::size_t n,
                 std::uint8_t* out) {
#ifdef TARVEX2_HAS_SSSE3_PATH
    __builtin_cpu_init();  // idempotent; makes the check valid even before static constructors ran
    // Without SSSE3 the scalar loop gives the same bytes.
    if (__builtin_cpu_supports("ssse3")) {
        Interleave3Ssse3(a, b, c, n, out);
        return;
    }
#endif
    InterleaveScalar<false>(a, b, c, n, out);
}

void Deinterleave3(const std::uint8_t* in, std::size_t n, std::uint8_t* a, std::uint8_t* b, std::uint8_t* c) {
#ifdef TARVEX2_HAS_SSSE3_PATH
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) {
        Deinterleave3Ssse3(in, n, a, b, c);
        return;
    }
#endif
    DeinterleaveScalar(in, n, a, b, c);
}

void Interleave3Opaque(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, std::size_t n,
                       std::uint8_t* out) {
#ifdef TARVEX2_HAS_SSSE3_PATH
    // SSE2 belongs to the x86-64 baseline, so this path needs no runtime check.
    Interleave3OpaqueSse2(a, b, c, n, out);
#else
    InterleaveScalar<true>(a, b, c, n, out);
#endif
}

}  // namespace TARVEX2::imageproc
