/*
 * Converts packed 4:2:2 YUV into three-byte RGB or BGR pixels; each pixel pair shares one U and
 * one V byte, laid out as UYVY or YUYV. ColorFromYuv422 maps the runtime order enums to one of
 * four template instantiations, and Yuv422At picks scalar, AVX2 or AVX-512 VBMI code by CpuLevel.
 * The scalar loop adds ChromaOffsetsOf's offsets to each Y and clamps. The vector loops compute
 * the offsets in 16.16 fixed point with 16-bit multiply-add, add them to Y in 16-bit words, clamp
 * with a saturating pack and scatter the three channels into pixels with byte shuffles. Each
 * vector loop takes 16 or 32 pixels per pass and leaves the rest, including an odd last pixel, to
 * the scalar loop.
 */
#include "PackedYuv.h"

#include <array>

#include "X86Intrinsics.h"

namespace TARVEX2::imageproc {
namespace {

// Byte positions within the four bytes of a pixel pair.
struct PairLayout {
    int y0, u, y1, v;
};

constexpr PairLayout LayoutOf(YuvOrder order) {
    // UYVY is read as U Y0 V Y1; any other order is read as YUYV, Y0 U Y1 V.
    return order == YuvOrder::Uyvy ? PairLayout{1, 0, 3, 2} : PairLayout{0, 1, 2, 3};
}

template <ChannelOrder Target>
void PutPixel(std::uint8_t* out, std::int32_t y, const ChromaOffsets& d) {
    // Bgr writes blue first; any other target writes red first.
    out[0] = ClampToByte(y + (Target == ChannelOrder::Bgr ? d.b : d.r));
    out[1] = ClampToByte(y + d.g);
    out[2] = ClampToByte(y + (Target == ChannelOrder::Bgr ? d.r : d.b));
}

template <YuvOrder Source, ChannelOrder Target>
void Yuv422Scalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    constexpr PairLayout at = LayoutOf(Source);
    // Each pair uses 4 input bytes and writes 6 output bytes, both pixels sharing one set of
    // chroma offsets.
    const std::size_t pairs = n / 2;
    for (std::size_t j = 0; j < pairs; ++j) {
        const std::uint8_t* q = in + 4 * j;
        const ChromaOffsets d = ChromaOffsetsOf(q[at.u], q[at.v]);
        PutPixel<Target>(out + 6 * j, q[at.y0], d);
        PutPixel<Target>(out + 6 * j + 3, q[at.y1], d);
    }
    // An odd last pixel still reads U and V from the pair it starts. For example, n = 5 reads the
    // pair at input byte 8 and writes out[12..14].
    if (n & 1) {
        const std::uint8_t* q = in + 4 * pairs;
        PutPixel<Target>(out + 3 * (n - 1), q[at.y0], ChromaOffsetsOf(q[at.u], q[at.v]));
    }
}

#ifdef TARVEX2_HAS_X86_PATHS
// The vector paths hold each pair as the 16-bit words (U, V) of one 32-bit lane and multiply them into
// 32-bit sums. Factors above 32767 are split: 91881 = 3 * 30627, 116130 = 6 * 19355, 46802 = 2 * 23401.
// Subtracting 128 from U and V is folded into the rounding constants, which keeps every sum exact.
constexpr std::int32_t WordPair(std::int32_t low, std::int32_t high) {
    // The low word is masked to 16 bits so that a negative factor, such as -22554, does not spread
    // into the high word.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(high) << 16) | (static_cast<std::uint32_t>(low) & 0xFFFF));
}
constexpr std::int32_t kOnlyV30627 = WordPair(0, 30627);
constexpr std::int32_t kOnlyU19355 = WordPair(19355, 0);
// Summed with kGreenV, the green term becomes -22554 U - 46802 V, since 46802 does not fit one
// signed 16-bit factor.
constexpr std::int32_t kGreenUV = WordPair(-22554, -23401);
constexpr std::int32_t kGreenV = WordPair(0, -23401);
// With the 128 folded in, dR = (91881 (V - 128) + 32768) >> 16. dG and dB follow the same pattern
// with their own factors.
constexpr std::int32_t kRoundR = 32768 - 91881 * 128;
constexpr std::int32_t kRoundG = 32768 + (22554 + 46802) * 128;
constexpr std::int32_t kRoundB = 32768 - 116130 * 128;
static_assert(3 * 30627 == 91881 && 6 * 19355 == 116130 && 2 * 23401 == 46802);

// Shuffle picks that write the bytes of pixels 0-7 of a 128-bit lane as three-byte pixels. `Firsts`
// holds the first channel of the pixels in bytes 0-7 and the middle one in bytes 8-15; `lasts` the last
// channel in bytes 0-7. Output bytes 0-15 come from `head`, bytes 16-23 from `tail`.
struct LanePicks {
    std::array<std::int8_t, 16> headFirsts, headLasts, tailFirsts, tailLasts;
};

constexpr LanePicks MakeLanePicks() {
    LanePicks p{};
    for (int k = 0; k < 32; ++k) {
        const int j = k / 3, c = k % 3;
        const bool used = k < 24;
        // Output byte k is channel k % 3 of pixel k / 3. For example, k = 17 is the last channel
        // of pixel 5, so tailLasts[1] = 5. Bytes 24-31 are -1 and come out as zero.
        const auto fromFirsts = static_cast<std::int8_t>(used && c < 2 ? (c == 0 ? j : 8 + j) : -1);
        const auto fromLasts = static_cast<std::int8_t>(used && c == 2 ? j : -1);
        (k < 16 ? p.headFirsts : p.tailFirsts)[k % 16] = fromFirsts;
        (k < 16 ? p.headLasts : p.tailLasts)[k % 16] = fromLasts;
    }
    return p;
}

constexpr LanePicks kLanePicks = MakeLanePicks();

// The same over four lanes for a two-source byte permute: output bytes 0-63 and 64-127 (of which 64-95
// are stored); indexes from 64 on name the lasts.
struct WidePicks {
    std::array<std::int8_t, 64> head, tail;
};

constexpr WidePicks MakeWidePicks() {
    WidePicks p{};
    for (int k = 0; k < 128; ++k) {
        const int j = (k / 3) % 32, c = k % 3, lane = j / 8, w = j % 8;
        // For example, k = 70 is the middle channel of pixel 23, which sits in lane 2 at position
        // 7, giving index 16 * 2 + 8 + 7 = 47 in tail[6]. From byte 96 on, the % 32 only fills
        // bytes that are never stored.
        const int index = c == 0 ? 16 * lane + w : c == 1 ? 16 * lane + 8 + w : 64 + 16 * lane + w;
        (k < 64 ? p.head : p.tail)[k % 64] = static_cast<std::int8_t>(index);
    }
    return p;
}

constexpr WidePicks kWidePicks = MakeWidePicks();

// Copies the low 16 bits of every 32-bit lane into both of its halves.
constexpr std::array<std::int8_t, 16> kDuplicateLow = {0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13};

__attribute__((target("avx2"))) inline __m256i BroadcastLane(const std::array<std::int8_t, 16>& bytes) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
}

template <YuvOrder Source, ChannelOrder Target>
__attribute__((target("avx2"))) void Yuv422Avx2(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    const __m256i duplicate = BroadcastLane(kDuplicateLow);
    const __m256i headFirsts = BroadcastLane(kLanePicks.headFirsts), headLasts = BroadcastLane(kLanePicks.headLasts);
    const __m256i tailFirsts = BroadcastLane(kLanePicks.tailFirsts), tailLasts = BroadcastLane(kLanePicks.tailLasts);
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    std::size_t i = 0;
    // A pass covers 16 pixels: 32 input bytes and 48 output bytes. i stays even, so the scalar
    // tail starts on a pair boundary.
    for (; i + 16 <= n; i += 16) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i));
        const __m256i even = _mm256_and_si256(x, lowBytes);
        const __m256i odd = _mm256_srli_epi16(x, 8);
        // For UYVY, the even bytes give each 32-bit lane the words (U, V) and the odd bytes give
        // (Y0, Y1); YUYV swaps the two.
        const __m256i uv = Source == YuvOrder::Uyvy ? even : odd;
        const __m256i y = Source == YuvOrder::Uyvy ? odd : even;
        // madd multiplies (U, V) by the word pair and adds, so this is 30627 V and the next is
        // 19355 U.
        const __m256i tV = _mm256_madd_epi16(uv, _mm256_set1_epi32(kOnlyV30627));
        const __m256i tU = _mm256_madd_epi16(uv, _mm256_set1_epi32(kOnlyU19355));
        const __m256i tG = _mm256_add_epi32(_mm256_madd_epi16(uv, _mm256_set1_epi32(kGreenUV)),
                                            _mm256_madd_epi16(uv, _mm256_set1_epi32(kGreenV)));
        // 3 * 30627 V = 91881 V, and the shifts give 2 tU + 4 tU = 116130 U.
        const __m256i tV3 = _mm256_add_epi32(tV, _mm256_add_epi32(tV, tV));
        const __m256i tU6 = _mm256_add_epi32(_mm256_slli_epi32(tU, 1), _mm256_slli_epi32(tU, 2));
        // The arithmetic shift keeps the sign, so negative offsets round down like the positive
        // ones.
        const __m256i dR = _mm256_srai_epi32(_mm256_add_epi32(tV3, _mm256_set1_epi32(kRoundR)), 16);
        const __m256i dG = _mm256_srai_epi32(_mm256_add_epi32(tG, _mm256_set1_epi32(kRoundG)), 16);
        const __m256i dB = _mm256_srai_epi32(_mm256_add_epi32(tU6, _mm256_set1_epi32(kRoundB)), 16);
        const __m256i dFirst = Target == ChannelOrder::Bgr ? dB : dR;
        const __m256i dLast = Target == ChannelOrder::Bgr ? dR : dB;
        // kDuplicateLow copies each pair's offset into both 16-bit words, so Y0 and Y1 get the
        // same offset. The offsets stay within about ±227 and so fit a word.
        const __m256i first = _mm256_add_epi16(y, _mm256_shuffle_epi8(dFirst, duplicate));
        const __m256i middle = _mm256_add_epi16(y, _mm256_shuffle_epi8(dG, duplicate));
        const __m256i last = _mm256_add_epi16(y, _mm256_shuffle_epi8(dLast, duplicate));
        // The saturating pack is the clamp: Y = 200 with an offset of 100 gives 300, stored as
        // 255, and negative sums become 0. In each lane, bytes 0-7 hold the first channel of its
        // eight pixels and bytes 8-15 the middle channel.
        const __m256i firsts = _mm256_packus_epi16(first, middle);
        const __m256i lasts = _mm256_packus_epi16(last, last);
        const __m256i head =
            _mm256_or_si256(_mm256_shuffle_epi8(firsts, headFirsts), _mm256_shuffle_epi8(lasts, headLasts));
        const __m256i tail =
            _mm256_or_si256(_mm256_shuffle_epi8(firsts, tailFirsts), _mm256_shuffle_epi8(lasts, tailLasts));
        std::uint8_t* o = out + 3 * i;
        // Each lane holds eight pixels and 24 output bytes: 16 from head and 8 from tail. The low
        // lane goes to o and the high lane to o + 24.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(head));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_castsi256_si128(tail));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 24), _mm256_extracti128_si256(head, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 40), _mm256_extracti128_si256(tail, 1));
    }
    Yuv422Scalar<Source, Target>(in + 2 * i, n - i, out + 3 * i);
}

template <YuvOrder Source, ChannelOrder Target>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Yuv422Avx512(const std::uint8_t* in, std::size_t n,
                                                                         std::uint8_t* out) {
    const __m512i duplicate = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kDuplicateLow.data())));
    const __m512i headPicks = _mm512_loadu_si512(kWidePicks.head.data());
    const __m512i tailPicks = _mm512_loadu_si512(kWidePicks.tail.data());
    const __m512i lowBytes = _mm512_set1_epi32(0x00FF00FF);
    std::size_t i = 0;
    // A pass covers 32 pixels: 64 input bytes and 96 output bytes.
    for (; i + 32 <= n; i += 32) {
        const __m512i x = _mm512_loadu_si512(in + 2 * i);
        const __m512i even = _mm512_and_si512(x, lowBytes);
        const __m512i odd = _mm512_srli_epi16(x, 8);
        const __m512i uv = Source == YuvOrder::Uyvy ? even : odd;
        const __m512i y = Source == YuvOrder::Uyvy ? odd : even;
        const __m512i tV = _mm512_madd_epi16(uv, _mm512_set1_epi32(kOnlyV30627));
        const __m512i tU = _mm512_madd_epi16(uv, _mm512_set1_epi32(kOnlyU19355));
        const __m512i tG = _mm512_add_epi32(_mm512_madd_epi16(uv, _mm512_set1_epi32(kGreenUV)),
                                            _mm512_madd_epi16(uv, _mm512_set1_epi32(kGreenV)));
        const __m512i tV3 = _mm512_add_epi32(tV, _mm512_add_epi32(tV, tV));
        const __m512i tU6 = _mm512_add_epi32(_mm512_slli_epi32(tU, 1), _mm512_slli_epi32(tU, 2));
        const __m512i dR = _mm512_srai_epi32(_mm512_add_epi32(tV3, _mm512_set1_epi32(kRoundR)), 16);
        const __m512i dG = _mm512_srai_epi32(_mm512_add_epi32(tG, _mm512_set1_epi32(kRoundG)), 16);
        const __m512i dB = _mm512_srai_epi32(_mm512_add_epi32(tU6, _mm512_set1_epi32(kRoundB)), 16);
        const __m512i dFirst = Target == ChannelOrder::Bgr ? dB : dR;
        const __m512i dLast = Target == ChannelOrder::Bgr ? dR : dB;
        const __m512i first = _mm512_add_epi16(y, _mm512_shuffle_epi8(dFirst, duplicate));
        const __m512i middle = _mm512_add_epi16(y, _mm512_shuffle_epi8(dG, duplicate));
        const __m512i last = _mm512_add_epi16(y, _mm512_shuffle_epi8(dLast, duplicate));
        const __m512i firsts = _mm512_packus_epi16(first, middle);
        const __m512i lasts = _mm512_packus_epi16(last, last);
        std::uint8_t* o = out + 3 * i;
        // Indexes from 64 on select lasts. The 64 head bytes and the low 32 tail bytes make up the
        // 96 output bytes.
        _mm512_storeu_si512(o, _mm512_permutex2var_epi8(firsts, headPicks, lasts));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 64),
                            _mm512_castsi512_si256(_mm512_permutex2var_epi8(firsts, tailPicks, lasts)));
    }
    Yuv422Scalar<Source, Target>(in + 2 * i, n - i, out + 3 * i);
}
#endif

template <YuvOrder Source, ChannelOrder Target>
void Yuv422At(CpuLevel level, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    switch (level) {
#ifdef TARVEX2_HAS_X86_PATHS
        case CpuLevel::Avx512:
            return Yuv422Avx512<Source, Target>(in, n, out);
        case CpuLevel::Avx2:
            return Yuv422Avx2<Source, Target>(in, n, out);
#endif
        // Any other level, and every level on builds without TARVEX2_HAS_X86_PATHS, uses the
        // scalar loop.
        default:
            return Yuv422Scalar<Source, Target>(in, n, out);
    }
}

}  // namespace

void ColorFromYuv422(CpuLevel level, const std::uint8_t* in, YuvOrder source, ChannelOrder target, std::size_t n,
                     std::uint8_t* out) {
    // Any source other than Uyvy takes the YUYV instantiations, and any target other than Bgr
    // takes the RGB ones.
    const bool uyvy = source == YuvOrder::Uyvy;
    if (target == ChannelOrder::Bgr) {
        return uyvy ? Yuv422At<YuvOrder::Uyvy, ChannelOrder::Bgr>(level, in, n, out)
                    : Yuv422At<YuvOrder::Yuyv, ChannelOrder::Bgr>(level, in, n, out);
    }
    return uyvy ? Yuv422At<YuvOrder::Uyvy, ChannelOrder::Rgb>(level, in, n, out)
                : Yuv422At<YuvOrder::Yuyv, ChannelOrder::Rgb>(level, in, n, out);
}

void ColorFromYuv422(const std::uint8_t* in, YuvOrder source, ChannelOrder target, std::size_t n,
                     std::uint8_t* out) {
    // Uses the best level BestCpuLevel reports for this machine.
    ColorFromYuv422(BestCpuLevel(), in, source, target, n, out);
}

}  // namespace TARVEX2::imageproc
