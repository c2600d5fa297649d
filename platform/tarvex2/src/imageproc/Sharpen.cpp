/*
 * Sharpens one row of one channel from it and the rows above and below, for 8-bit and 16-bit
 * samples. SharpenRow forwards to SharpenAny, which copies the row for Off. Otherwise it turns the
 * user's factor and threshold into integer parameters scaled to the sample depth and calls one of
 * three kernels per sample type. The kernels are built from the Sharpen template, which picks the
 * mode at compile time, so the pixel loop has no branch on the mode.
 */
#include "Sharpen.h"

#include <algorithm>
#include <cstring>

#include "Kernel.h"

namespace TARVEX2::imageproc {
namespace {

// d = pixel - 3x3 binomial blur; the mode decides how much of d is added back (README: Image processor).
// 8-bit samples keep every intermediate within 16 bits (the noise term multiplies at most t*t <= 100 by a
// 15-bit fraction), so their loops run on 16-bit lanes.
template <SharpeningMode Mode, typename T, typename Acc>
TARVEX2_INLINE void Sharpen(int factor, int threshold, int inverse, int maxValue, const T* __restrict u,
                            const T* __restrict m, const T* __restrict d, std::size_t width, T* __restrict out) {
    const Acc f = static_cast<Acc>(factor), t = static_cast<Acc>(threshold), hi = static_cast<Acc>(maxValue);
    const Acc lo = 0;
    for (std::size_t x = 0; x < width; ++x) {
        // Binomial weights 1 2 1, 2 4 2, 1 2 1 sum to 16; adding 8 then shifting by 4 rounds to
        // nearest. Columns x - 1 and x + 1 are why each row must be readable one sample past both
        // ends.
        const Acc blur = Acc(Acc(u[x - 1] + 2 * u[x] + u[x + 1] + 2 * (m[x - 1] + 2 * m[x] + m[x + 1]) + d[x - 1] +
                                 2 * d[x] + d[x + 1] + 8) >>
                             4);
        const Acc centre = m[x];
        const Acc detail = Acc(centre - blur);
        // small is detail limited to plus or minus t, and edge is whatever lies beyond it.
        // Example: t 6, detail 10 gives small 6, edge 4.
        const Acc small = std::clamp(detail, Acc(-t), t);
        const Acc edge = Acc(detail - small);
        Acc v;
        if constexpr (Mode == SharpeningMode::Global) {
            // Adds factor/4 of the detail, rounded. Example: centre 100, blur 90, f 2 gives 100 +
            // (20 + 2) >> 2 = 105.
            v = Acc(centre + Acc(Acc(f * detail + 2) >> 2));
        } else if constexpr (Mode == SharpeningMode::Adaptive) {  // only detail above the threshold
            v = Acc(centre + Acc(Acc(f * edge + 2) >> 2));
        } else {  // damp small detail towards the blur, sharpen the rest
            // damped is small times |small| / t, which shrinks detail below the threshold towards
            // the blur. Example: t 6, so inverse 5461; detail 3 gives square 9, damped (49149 +
            // 16384) >> 15 = 1, so v is blur + 1 when edge is 0.
            const Acc square = Acc(small * (small < 0 ? Acc(-small) : small));
            const Acc damped = Acc((std::int32_t(square) * inverse + 16384) >> 15);
            v = Acc(centre - small + damped + Acc(Acc(f * edge + 2) >> 2));
        }
        out[x] = static_cast<T>(std::clamp(v, lo, hi));
    }
}

// Defines three plain kernel functions per sample type; the two expansions overload them by T.
#define TARVEX2_SHARPEN_KERNELS(T, Acc)                                                                        \
    TARVEX2_KERNEL void SharpenGlobal(int f, int t, int inv, int maxValue, const T* u, const T* m, const T* d,   \
                                      std::size_t w, T* out) {                                                   \
        Sharpen<SharpeningMode::Global, T, Acc>(f, t, inv, maxValue, u, m, d, w, out);                                  \
    }                                                                                                            \
    TARVEX2_KERNEL void SharpenAdaptive(int f, int t, int inv, int maxValue, const T* u, const T* m, const T* d, \
                                        std::size_t w, T* out) {                                                 \
        Sharpen<SharpeningMode::Adaptive, T, Acc>(f, t, inv, maxValue, u, m, d, w, out);                                \
    }                                                                                                            \
    TARVEX2_KERNEL void SharpenNoiseReduction(int f, int t, int inv, int maxValue, const T* u, const T* m,       \
                                              const T* d, std::size_t w, T* out) {                               \
        Sharpen<SharpeningMode::ActiveNoiseReduction, T, Acc>(f, t, inv, maxValue, u, m, d, w, out);                    \
    }

TARVEX2_SHARPEN_KERNELS(std::uint8_t, std::int16_t)
TARVEX2_SHARPEN_KERNELS(std::uint16_t, std::int32_t)
#undef TARVEX2_SHARPEN_KERNELS

template <typename T>
void SharpenAny(const SharpeningParams& params, int bits, const T* up, const T* mid, const T* down,
                std::size_t width, T* out) {
    if (params.mode == SharpeningMode::Off) {
        // Off copies the middle row unchanged and applies no range clamp.
        std::memcpy(out, mid, width * sizeof(T));
        return;
    }
    const int factor = std::clamp(params.factor, 1, 5);
    // Threshold steps of two grey levels on an 8-bit scale, scaled to the sample depth.
    const int threshold = 2 * std::clamp(params.threshold, 1, 5) << std::max(bits - 8, 0);
    const int inverse = 32768 / threshold;  // 1/t in 15 fractional bits
    const int maxValue = (1 << bits) - 1;
    switch (params.mode) {
        case SharpeningMode::Global:
            return SharpenGlobal(factor, threshold, inverse, maxValue, up, mid, down, width, out);
        case SharpeningMode::Adaptive:
            return SharpenAdaptive(factor, threshold, inverse, maxValue, up, mid, down, width, out);
        // Covers ActiveNoiseReduction and any mode value outside the enumeration.
        default:
            return SharpenNoiseReduction(factor, threshold, inverse, maxValue, up, mid, down, width, out);
    }
}

}  // namespace

void SharpenRow(const SharpeningParams& params, int bits, const std::uint8_t* up, const std::uint8_t* mid,
                const std::uint8_t* down, std::size_t width, std::uint8_t* out) {
    SharpenAny(params, bits, up, mid, down, width, out);
}

void SharpenRow(const SharpeningParams& params, int bits, const std::uint16_t* up, const std::uint16_t* mid,
                const std::uint16_t* down, std::size_t width, std::uint16_t* out) {
    SharpenAny(params, bits, up, mid, down, width, out);
}

}  // namespace TARVEX2::imageproc
