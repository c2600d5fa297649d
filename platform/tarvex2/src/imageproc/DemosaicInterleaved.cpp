#include "DemosaicInterleaved.h"

#include "Interleave.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARVEX2_HAS_AVX2_PATH 1
#endif

namespace TARVEX2::imageproc {
namespace {

#ifdef TARVEX2_HAS_AVX2_PATH
#define TARVEX2_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Every load below starts at most two columns left of the step's first one.
constexpr std::size_t kStep = InterleavedDemosaic::kStep;

struct Avx2Constants {
    __m256i interleave[3][3];
    __m256i chroma;  // 0xFF in the bytes of chroma columns
    __m256i one;     // 1 in every byte
};

TARVEX2_AVX2 Avx2Constants MakeConstants(std::size_t chromaParity) {
    Avx2Constants k;
    for (int t = 0; t < 3; ++t) {
        for (int ch = 0; ch < 3; ++ch) {
            k.interleave[t][ch] =
                _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kInterleaveMasks.bytes[t][ch])));
        }
    }
    // Columns start even relative to the step, so chroma sits in the bytes of the row's parity.
    k.chroma = chromaParity == 0 ? _mm256_set1_epi16(0x00FF) : _mm256_set1_epi16(static_cast<short>(0xFF00));
    k.one = _mm256_set1_epi8(1);
    return k;
}

TARVEX2_AVX2 __m256i Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Stores 32 pixels of three bytes: a, b and c in that order.
TARVEX2_AVX2 void Store3(const Avx2Constants& k, __m256i a, __m256i b, __m256i c, std::uint8_t* out) {
    __m256i block[3];
    for (int t = 0; t < 3; ++t) {
        block[t] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, k.interleave[t][0]),
                                                   _mm256_shuffle_epi8(b, k.interleave[t][1])),
                                   _mm256_shuffle_epi8(c, k.interleave[t][2]));
    }
    // Each 128-bit half interleaved its own 16 pixels; put the six 16-byte blocks in pixel order.
    auto* o = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(o, _mm256_permute2x128_si256(block[0], block[1], 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(block[2], block[0], 0x30));
    _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(block[1], block[2], 0x31));
}

TARVEX2_AVX2 void StorePixel(const Avx2Constants& k, bool ownFirst, __m256i own, __m256i green, __m256i other,
                             std::uint8_t* out) {
    if (ownFirst) {
        Store3(k, own, green, other, out);
    } else {
        Store3(k, other, green, own, out);
    }
}

// (a + b + c + d + 2) >> 2 in bytes: the rounded average of averages, less one where it rounded up twice.
TARVEX2_AVX2 __m256i Average4(const Avx2Constants& k, __m256i ab, __m256i cd, __m256i a, __m256i b, __m256i c,
                              __m256i d) {
    const __m256i both = _mm256_avg_epu8(ab, cd);
    const __m256i oddPairs = _mm256_or_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
    const __m256i fix = _mm256_and_si256(_mm256_and_si256(_mm256_xor_si256(ab, cd), oddPairs), k.one);
    return _mm256_sub_epi8(both, fix);
}

__attribute__((target("avx2"))) std::size_t NearestAvx2(const BayerRow<std::uint8_t>& r, std::size_t x,
                                                         std::size_t end, bool ownFirst, std::uint8_t* out) {
    const Avx2Constants k = MakeConstants((std::size_t(r.chromaPhase) ^ x) & 1);
    const std::uint8_t* c = r.rows[2];
    const std::uint8_t* a = r.nearestFromBelow ? r.rows[3] : r.rows[1];
    for (; x + kStep <= end; x += kStep) {
        const __m256i left = Load(c + x - 1), centre = Load(c + x), right = Load(c + x + 1);
        const __m256i otherHere = Load(a + x), otherRight = Load(a + x + 1);
        StorePixel(k, ownFirst, _mm256_blendv_epi8(left, centre, k.chroma), _mm256_blendv_epi8(centre, right, k.chroma),
                   _mm256_blendv_epi8(otherHere, otherRight, k.chroma), out + 3 * x);
    }
    return x;
}

__attribute__((target("avx2"))) std::size_t BilinearAvx2(const BayerRow<std::uint8_t>& r, std::size_t x,
                                                          std::size_t end, bool ownFirst, std::uint8_t* out) {
    const Avx2Constants k = MakeConstants((std::size_t(r.chromaPhase) ^ x) & 1);
    const std::uint8_t* u = r.rows[1];
    const std::uint8_t* c = r.rows[2];
    const std::uint8_t* d = r.rows[3];
    for (; x + kStep <= end; x += kStep) {
        const __m256i cl = Load(c + x - 1), cc = Load(c + x), cr = Load(c + x + 1);
        const __m256i ul = Load(u + x - 1), uc = Load(u + x), ur = Load(u + x + 1);
        const __m256i dl = Load(d + x - 1), dc = Load(d + x), dr = Load(d + x + 1);
        const __m256i horiz = _mm256_avg_epu8(cl, cr);  // the row's chroma at green
        const __m256i vert = _mm256_avg_epu8(uc, dc);   // the other chroma at green
        const __m256i cross = Average4(k, horiz, vert, cl, cr, uc, dc);
        const __m256i diagLeft = _mm256_avg_epu8(ul, dl), diagRight = _mm256_avg_epu8(ur, dr);
        const __m256i diag = Average4(k, diagLeft, diagRight, ul, dl, ur, dr);
        StorePixel(k, ownFirst, _mm256_blendv_epi8(horiz, cc, k.chroma), _mm256_blendv_epi8(cc, cross, k.chroma),
                   _mm256_blendv_epi8(vert, diag, k.chroma), out + 3 * x);
    }
    return x;
}

// Weights of one term of the 5x5 filters, in sixteenths: a pair of samples (p, q) adds wp * p + wq * q,
// with weights that differ between chroma and green columns.
struct PairWeights {
    int chromaP, chromaQ, greenP, greenQ;
};

TARVEX2_AVX2 __m256i Weights(const PairWeights& w, std::size_t chromaParity) {
    const auto pack = [](int p, int q) { return static_cast<short>((p & 0xFF) | ((q & 0xFF) << 8)); };
    const short chroma = pack(w.chromaP, w.chromaQ), green = pack(w.greenP, w.greenQ);
    // 16-bit lane i holds column i's pair; lanes alternate between the two kinds like the columns.
    const short even = chromaParity == 0 ? chroma : green, odd = chromaParity == 0 ? green : chroma;
    return _mm256_setr_epi16(even, odd, even, odd, even, odd, even, odd, even, odd, even, odd, even, odd, even, odd);
}

// The pairs of samples the filters weigh, each as bytes p0 q0 p1 q1 ... for 16 columns.
struct Pairs {
    __m256i centre, horiz, vert, farH, farV, diagUp, diagDown;
};

TARVEX2_AVX2 __m256i Filter(const Pairs& p, const __m256i (&w)[7], __m256i round) {
    __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(p.centre, w[0]), round);
    sum = _mm256_add_epi16(sum, _mm256_maddubs_epi16(p.horiz, w[1]));
    sum = _mm256_add_epi16(sum, _mm256_maddubs_epi16(p.vert, w[2]));
    sum = _mm256_add_epi16(sum, _mm256_maddubs_epi16(p.farH, w[3]));
    sum = _mm256_add_epi16(sum, _mm256_maddubs_epi16(p.farV, w[4]));
    sum = _mm256_add_epi16(sum, _mm256_maddubs_epi16(p.diagUp, w[5]));
    sum = _mm256_add_epi16(sum, _mm256_maddubs_epi16(p.diagDown, w[6]));
    return _mm256_srai_epi16(sum, 4);
}

__attribute__((target("avx2"))) std::size_t GradientAvx2(const BayerRow<std::uint8_t>& r, std::size_t x,
                                                          std::size_t end, bool ownFirst, std::uint8_t* out) {
    const std::size_t parity = (std::size_t(r.chromaPhase) ^ x) & 1;
    const Avx2Constants k = MakeConstants(parity);
    // The missing colour of the pixel's own row kind: green at chroma, the row's chroma at green.
    //   chroma: 8c + 4 (h + v) - 2 (farH + farV)     green: 10c + 8h - 2 farH + farV - 2 diag
    const PairWeights missing[7] = {{8, 0, 10, 0}, {4, 4, 8, 8},   {4, 4, 0, 0},  {-2, -2, -2, -2},
                                    {-2, -2, 1, 1}, {0, 0, -2, -2}, {0, 0, -2, -2}};
    // The other chroma:
    //   chroma: 12c + 4 diag - 3 (farH + farV)       green: 10c + 8v - 2 farV + farH - 2 diag
    const PairWeights other[7] = {{12, 0, 10, 0}, {0, 0, 0, 0},   {0, 0, 8, 8},  {-3, -3, 1, 1},
                                  {-3, -3, -2, -2}, {4, 4, -2, -2}, {4, 4, -2, -2}};
    __m256i wMissing[7], wOther[7];
    for (int i = 0; i < 7; ++i) {
        wMissing[i] = Weights(missing[i], parity);
        wOther[i] = Weights(other[i], parity);
    }
    const __m256i round = _mm256_set1_epi16(8);
    const __m256i zero = _mm256_setzero_si256();
    const std::uint8_t* uu = r.rows[0];
    const std::uint8_t* u = r.rows[1];
    const std::uint8_t* c = r.rows[2];
    const std::uint8_t* d = r.rows[3];
    const std::uint8_t* dd = r.rows[4];
    for (; x + kStep <= end; x += kStep) {
        const __m256i cc = Load(c + x), cl = Load(c + x - 1), cr = Load(c + x + 1);
        const __m256i cll = Load(c + x - 2), crr = Load(c + x + 2);
        const __m256i uc = Load(u + x), dc = Load(d + x), uuc = Load(uu + x), ddc = Load(dd + x);
        const __m256i ul = Load(u + x - 1), ur = Load(u + x + 1), dl = Load(d + x - 1), dr = Load(d + x + 1);
        // Columns 0-7 and 16-23 in `low`, 8-15 and 24-31 in `high`; packing the halves restores the order.
        const Pairs low{_mm256_unpacklo_epi8(cc, zero), _mm256_unpacklo_epi8(cl, cr),   _mm256_unpacklo_epi8(uc, dc),
                        _mm256_unpacklo_epi8(cll, crr), _mm256_unpacklo_epi8(uuc, ddc), _mm256_unpacklo_epi8(ul, ur),
                        _mm256_unpacklo_epi8(dl, dr)};
        const Pairs high{_mm256_unpackhi_epi8(cc, zero), _mm256_unpackhi_epi8(cl, cr),   _mm256_unpackhi_epi8(uc, dc),
                         _mm256_unpackhi_epi8(cll, crr), _mm256_unpackhi_epi8(uuc, ddc), _mm256_unpackhi_epi8(ul, ur),
                         _mm256_unpackhi_epi8(dl, dr)};
        // Packing with unsigned saturation clamps to 0 .. 255.
        const __m256i interpolated = _mm256_packus_epi16(Filter(low, wMissing, round), Filter(high, wMissing, round));
        const __m256i otherChroma = _mm256_packus_epi16(Filter(low, wOther, round), Filter(high, wOther, round));
        StorePixel(k, ownFirst, _mm256_blendv_epi8(interpolated, cc, k.chroma),
                   _mm256_blendv_epi8(cc, interpolated, k.chroma), otherChroma, out + 3 * x);
    }
    return x;
}

std::size_t WriteRowAvx2(DemosaicMethod method, const BayerRow<std::uint8_t>& row, std::size_t begin,
                         std::size_t end, bool ownFirst, std::uint8_t* out) {
    switch (method) {
        case DemosaicMethod::NearestNeighbor:
            return NearestAvx2(row, begin, end, ownFirst, out);
        case DemosaicMethod::Bilinear3x3:
            return BilinearAvx2(row, begin, end, ownFirst, out);
        case DemosaicMethod::Harlok5x5:
            return GradientAvx2(row, begin, end, ownFirst, out);
    }
    return begin;
}

const InterleavedDemosaic kAvx2{&WriteRowAvx2};
#endif

}  // namespace

const InterleavedDemosaic* InterleavedDemosaic::ForThisCpu() {
#ifdef TARVEX2_HAS_AVX2_PATH
    __builtin_cpu_init();  // idempotent; valid even before static constructors ran
    if (__builtin_cpu_supports("avx2")) {
        return &kAvx2;
    }
#endif
    return nullptr;
}

}  // namespace TARVEX2::imageproc
