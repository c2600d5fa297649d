/*
 * Computes 8-bit luma from interleaved three-byte RGB or BGR pixels, with scalar, AVX2 and AVX-512
 * VBMI paths chosen by a CpuLevel. Every path computes the same fixed-point sum with red and blue
 * swapped according to channel order, green always in the middle byte. The vector paths turn each
 * pixel into two zero-extended 16-bit pairs, (outer byte, green) for the first and last bytes.
 * Each pair is multiplied-and-added against (outer weight, half the green weight), and the two
 * results are summed, rounded and shifted. Vector loops stop before their reads would pass the
 * input end and pass the remaining pixels to the scalar loop.
 */
#include "InterleavedLuma.h"

#include <array>

#include "X86Intrinsics.h"

namespace TARVEX2::imageproc {
namespace {

// Weights of the first and last byte of a pixel; green always sits in the middle.
struct OuterWeights {
    std::uint32_t first, last;
};

// Only Rgb puts red first; every other order is weighted as BGR.
OuterWeights WeightsFor(ChannelOrder order) {
    return order == ChannelOrder::Rgb ? OuterWeights{kLumaR, kLumaB} : OuterWeights{kLumaB, kLumaR};
}

void LumaScalar(const std::uint8_t* in, OuterWeights w, std::size_t n, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = in + 3 * i;
        // The weights add up to 65536, so the result stays within 0-255. For example, white gives
        // (255 * 65536 + 32768) >> 16 = 255, and RGB (100, 0, 0) gives (1959500 + 32768) >> 16 =
        // 30.
        out[i] = static_cast<std::uint8_t>((w.first * p[0] + kLumaG * p[1] + w.last * p[2] + 32768u) >> 16);
    }
}

#ifdef TARVEX2_HAS_X86_PATHS
// The vector paths multiply 16-bit pairs into 32-bit sums: (first, green) and (last, green), each pair
// with half of the green weight, which is even and too large for a signed 16-bit factor.
constexpr std::uint32_t kHalfGreen = kLumaG / 2;
// Halving green to 19235 loses nothing, and every factor fits a signed 16-bit word, as madd
// requires.
static_assert(kHalfGreen * 2 == kLumaG && kHalfGreen < 32768 && kLumaR < 32768 && kLumaB < 32768);

// The low word carries the outer weight and the high word half the green weight, matching picks
// that put the outer byte low and green high. The madd result is w * outer + 19235 * G, and
// summing the first and last pairs restores the full green weight.
std::int32_t WeightPair(std::uint32_t low) { return static_cast<std::int32_t>(low | (kHalfGreen << 16)); }

// Byte picks that turn pixels into zero-extended 16-bit pairs: (byte `outer`, byte 1) of every pixel,
// the first pixel starting at byte `offset`.
template <std::size_t Pixels>
constexpr std::array<std::int8_t, 4 * Pixels> PairPicks(int outer, int offset = 0) {
    std::array<std::int8_t, 4 * Pixels> picks{};
    for (std::size_t k = 0; k < Pixels; ++k) {
        // A pick of -1 has its high bit set, so pshufb writes zero there, and the AVX-512 path
        // zeroes those odd bytes through kEvenBytes. For example, outer = 2, k = 1 and offset 0
        // give picks 5, -1, 4, -1.
        picks[4 * k] = static_cast<std::int8_t>(offset + 3 * static_cast<int>(k) + outer);
        picks[4 * k + 1] = -1;
        picks[4 * k + 2] = static_cast<std::int8_t>(offset + 3 * static_cast<int>(k) + 1);
        picks[4 * k + 3] = -1;
    }
    return picks;
}

constexpr auto kFirstPairs4 = PairPicks<4>(0);
constexpr auto kLastPairs4 = PairPicks<4>(2);

// 64 pixels are three 64-byte registers; each group of 16 pixels is picked from two neighbouring
// registers (128 bytes), starting at these offsets.
constexpr std::array<int, 4> kGroupOffsets = {0, 48, 32, 80};

struct GroupPicks {
    std::array<std::array<std::int8_t, 64>, 4> first, last;
};

constexpr GroupPicks MakeGroupPicks() {
    GroupPicks p{};
    for (std::size_t g = 0; g < 4; ++g) {
        // Group 2 starts at input byte 96, which is 32 bytes into the pair (v1, v2) that begins at
        // byte 64. The largest index, 80 + 3 * 15 + 2 = 127, stays inside the 128 bytes of a
        // register pair.
        p.first[g] = PairPicks<16>(0, kGroupOffsets[g]);
        p.last[g] = PairPicks<16>(2, kGroupOffsets[g]);
    }
    return p;
}

constexpr GroupPicks kGroupPicks = MakeGroupPicks();

__attribute__((target("avx2"))) __m256i Luma8Avx2(const std::uint8_t* p, __m256i firstPicks, __m256i lastPicks,
                                                  __m256i firstWeights, __m256i lastWeights) {
    // Pixels 0-3 in the low lane, 4-7 in the high one.
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    // Each lane picks its four pixels from bytes 0-11, and madd leaves one 32-bit sum per pixel.
    const __m256i a = _mm256_madd_epi16(_mm256_shuffle_epi8(v, firstPicks), firstWeights);
    const __m256i b = _mm256_madd_epi16(_mm256_shuffle_epi8(v, lastPicks), lastWeights);
    // Adding 32768 before the shift rounds to nearest, leaving eight dwords of 0-255.
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), _mm256_set1_epi32(32768)), 16);
}

__attribute__((target("avx2"))) void LumaAvx2(const std::uint8_t* in, OuterWeights w, std::size_t n,
                                              std::uint8_t* out) {
    const __m256i firstPicks =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstPairs4.data())));
    const __m256i lastPicks =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kLastPairs4.data())));
    const __m256i firstWeights = _mm256_set1_epi32(WeightPair(w.first));
    const __m256i lastWeights = _mm256_set1_epi32(WeightPair(w.last));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::size_t i = 0;
    // Each group of eight reads 28 bytes from its start, four more than it uses.
    for (; 3 * i + 100 <= 3 * n; i += 32) {
        const std::uint8_t* p = in + 3 * i;
        const __m256i e0 = Luma8Avx2(p, firstPicks, lastPicks, firstWeights, lastWeights);
        const __m256i e1 = Luma8Avx2(p + 24, firstPicks, lastPicks, firstWeights, lastWeights);
        const __m256i e2 = Luma8Avx2(p + 48, firstPicks, lastPicks, firstWeights, lastWeights);
        const __m256i e3 = Luma8Avx2(p + 72, firstPicks, lastPicks, firstWeights, lastWeights);
        // Packs work per 128-bit lane, so the dwords come out as pixels 0-3, 8-11, 16-19, 24-27,
        // then 4-7, 12-15, 20-23, 28-31. Values up to 255 never saturate.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(e0, e1), _mm256_packus_epi32(e2, e3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(bytes, order));
    }
    LumaScalar(in + 3 * i, w, n - i, out + i);
}

// One mask bit per byte; the even bits keep the low byte of every 16-bit word and zero the high
// byte that the -1 picks name.
constexpr __mmask64 kEvenBytes = 0x5555555555555555ull;

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) __m512i Luma16Avx512(__m512i low, __m512i high,
                                                                               __m512i firstPicks,
                                                                               __m512i lastPicks,
                                                                               __m512i firstWeights,
                                                                               __m512i lastWeights) {
    // The two-source permute indexes low and high as one 128-byte table with 7-bit indexes, and
    // the mask zeroes the odd bytes.
    const __m512i a =
        _mm512_madd_epi16(_mm512_maskz_permutex2var_epi8(kEvenBytes, low, firstPicks, high), firstWeights);
    const __m512i b =
        _mm512_madd_epi16(_mm512_maskz_permutex2var_epi8(kEvenBytes, low, lastPicks, high), lastWeights);
    return _mm512_srli_epi32(_mm512_add_epi32(_mm512_add_epi32(a, b), _mm512_set1_epi32(32768)), 16);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LumaAvx512(const std::uint8_t* in, OuterWeights w,
                                                                       std::size_t n, std::uint8_t* out) {
    __m512i first[4], last[4];
    for (std::size_t g = 0; g < 4; ++g) {
        first[g] = _mm512_loadu_si512(kGroupPicks.first[g].data());
        last[g] = _mm512_loadu_si512(kGroupPicks.last[g].data());
    }
    const __m512i firstWeights = _mm512_set1_epi32(WeightPair(w.first));
    const __m512i lastWeights = _mm512_set1_epi32(WeightPair(w.last));
    // After the two packs, lane l holds pixels 4l.. of each group of sixteen: put them back in order.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    std::size_t i = 0;
    // A pass of 64 pixels reads exactly 192 bytes in three loads, so nothing is read past the last
    // full pass.
    for (; i + 64 <= n; i += 64) {
        const std::uint8_t* p = in + 3 * i;
        const __m512i v0 = _mm512_loadu_si512(p);
        const __m512i v1 = _mm512_loadu_si512(p + 64);
        const __m512i v2 = _mm512_loadu_si512(p + 128);
        const __m512i e0 = Luma16Avx512(v0, v1, first[0], last[0], firstWeights, lastWeights);
        const __m512i e1 = Luma16Avx512(v0, v1, first[1], last[1], firstWeights, lastWeights);
        const __m512i e2 = Luma16Avx512(v1, v2, first[2], last[2], firstWeights, lastWeights);
        const __m512i e3 = Luma16Avx512(v1, v2, first[3], last[3], firstWeights, lastWeights);
        const __m512i bytes = _mm512_packus_epi16(_mm512_packus_epi32(e0, e1), _mm512_packus_epi32(e2, e3));
        // Dword 4l + g holds pixels 16g + 4l onward. For example, output dword 1 (pixels 4-7) is
        // taken from source dword 4.
        _mm512_storeu_si512(out + i, _mm512_permutexvar_epi32(order, bytes));
    }
    LumaScalar(in + 3 * i, w, n - i, out + i);
}
#endif

}  // namespace

void LumaFromInterleaved(CpuLevel level, const std::uint8_t* in, ChannelOrder order, std::size_t n,
                         std::uint8_t* out) {
    const OuterWeights w = WeightsFor(order);
    // Avx2 and Avx512 have vector code only when TARVEX2_HAS_X86_PATHS is defined; every other
    // level goes to the scalar loop.
    switch (level) {
#ifdef TARVEX2_HAS_X86_PATHS
        case CpuLevel::Avx512:
            return LumaAvx512(in, w, n, out);
        case CpuLevel::Avx2:
            return LumaAvx2(in, w, n, out);
#endif
        default:
            return LumaScalar(in, w, n, out);
    }
}

void LumaFromInterleaved(const std::uint8_t* in, ChannelOrder order, std::size_t n, std::uint8_t* out) {
    // Uses the best level BestCpuLevel reports for this machine.
    LumaFromInterleaved(BestCpuLevel(), in, order, n, out);
}

}  // namespace TARVEX2::imageproc
