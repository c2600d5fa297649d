#include "Demosaic.h"

#include <algorithm>
#include <cstddef>

#include "Kernel.h"

namespace TARVEX2::imageproc {
namespace {

// Each loop step handles one chroma pixel at x and the green pixel at x + 1. Rows with chroma at odd
// columns start at x = -1, so column 0 is the green of a pair that begins in the mirrored margin.
struct PairRange {
    std::ptrdiff_t start;
    std::ptrdiff_t pairs;
};

PairRange Pairs(int phase, std::size_t width) {
    const std::ptrdiff_t start = phase ? -1 : 0;
    return {start, (static_cast<std::ptrdiff_t>(width) - start + 1) / 2};
}

template <typename T>
TARVEX2_INLINE void Nearest(const T* __restrict c, const T* __restrict a, std::ptrdiff_t s, std::ptrdiff_t n,
                            T* __restrict X, T* __restrict G, T* __restrict Y) {
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        const std::ptrdiff_t x = s + 2 * k;
        X[x] = c[x];
        G[x] = c[x + 1];
        Y[x] = a[x + 1];
        X[x + 1] = c[x];
        G[x + 1] = c[x + 1];
        Y[x + 1] = a[x + 1];
    }
}

template <typename T, typename Acc>
TARVEX2_INLINE void Bilinear(const T* __restrict u, const T* __restrict c, const T* __restrict d, std::ptrdiff_t s,
                             std::ptrdiff_t n, T* __restrict X, T* __restrict G, T* __restrict Y) {
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        const std::ptrdiff_t x = s + 2 * k;
        X[x] = c[x];
        G[x] = static_cast<T>((Acc(c[x - 1]) + Acc(c[x + 1]) + Acc(u[x]) + Acc(d[x]) + 2) >> 2);
        Y[x] = static_cast<T>((Acc(u[x - 1]) + Acc(u[x + 1]) + Acc(d[x - 1]) + Acc(d[x + 1]) + 2) >> 2);
        X[x + 1] = static_cast<T>((Acc(c[x]) + Acc(c[x + 2]) + 1) >> 1);
        G[x + 1] = c[x + 1];
        Y[x + 1] = static_cast<T>((Acc(u[x + 1]) + Acc(d[x + 1]) + 1) >> 1);
    }
}

// Gradient-corrected linear interpolation on a 5x5 window: the bilinear estimate of a missing colour is
// corrected by the Laplacian of the colour that was sampled at the pixel. Weights are in sixteenths.
template <typename T, typename Acc>
TARVEX2_INLINE void Gradient5x5(const T* __restrict uu, const T* __restrict u, const T* __restrict c,
                                const T* __restrict d, const T* __restrict dd, std::ptrdiff_t s, std::ptrdiff_t n,
                                int bits, T* __restrict X, T* __restrict G, T* __restrict Y) {
    const Acc hi = static_cast<Acc>((1 << bits) - 1);
    const Acc lo = 0;
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        const std::ptrdiff_t x = s + 2 * k;
        // Chroma pixel at x.
        {
            const Acc centre = c[x];
            const Acc cross = Acc(Acc(c[x - 1]) + Acc(c[x + 1]) + Acc(u[x]) + Acc(d[x]));
            const Acc far = Acc(Acc(c[x - 2]) + Acc(c[x + 2]) + Acc(uu[x]) + Acc(dd[x]));
            const Acc diag = Acc(Acc(u[x - 1]) + Acc(u[x + 1]) + Acc(d[x - 1]) + Acc(d[x + 1]));
            const Acc g = Acc(Acc(8 * centre + 4 * cross - 2 * far + 8) >> 4);
            const Acc y = Acc(Acc(12 * centre + 4 * diag - 3 * far + 8) >> 4);
            X[x] = c[x];
            G[x] = static_cast<T>(std::clamp(g, lo, hi));
            Y[x] = static_cast<T>(std::clamp(y, lo, hi));
        }
        // Green pixel at x + 1: own chroma left and right, the other chroma above and below.
        {
            const std::ptrdiff_t p = x + 1;
            const Acc centre = c[p];
            const Acc horiz = Acc(Acc(c[p - 1]) + Acc(c[p + 1]));
            const Acc vert = Acc(Acc(u[p]) + Acc(d[p]));
            const Acc farH = Acc(Acc(c[p - 2]) + Acc(c[p + 2]));
            const Acc farV = Acc(Acc(uu[p]) + Acc(dd[p]));
            const Acc diag = Acc(Acc(u[p - 1]) + Acc(u[p + 1]) + Acc(d[p - 1]) + Acc(d[p + 1]));
            const Acc base = Acc(10 * centre - 2 * diag + 8);
            const Acc xv = Acc(Acc(base + 8 * horiz - 2 * farH + farV) >> 4);
            const Acc yv = Acc(Acc(base + 8 * vert - 2 * farV + farH) >> 4);
            X[p] = static_cast<T>(std::clamp(xv, lo, hi));
            G[p] = c[p];
            Y[p] = static_cast<T>(std::clamp(yv, lo, hi));
        }
    }
}

// Narrow kernels accumulate in 16 bits: with samples of up to 10 bits no sum of these filters overflows.
#define TARVEX2_DEMOSAIC_KERNELS(Suffix, T, Acc)                                                             \
    TARVEX2_KERNEL void NearestRow##Suffix(const BayerRow<T>& r, std::size_t w, T* X, T* G, T* Y) {         \
        const auto [s, n] = Pairs(r.chromaPhase, w);                                                        \
        Nearest<T>(r.rows[2], r.nearestFromBelow ? r.rows[3] : r.rows[1], s, n, X, G, Y);                   \
    }                                                                                                       \
    TARVEX2_KERNEL void BilinearRow##Suffix(const BayerRow<T>& r, std::size_t w, T* X, T* G, T* Y) {        \
        const auto [s, n] = Pairs(r.chromaPhase, w);                                                        \
        Bilinear<T, Acc>(r.rows[1], r.rows[2], r.rows[3], s, n, X, G, Y);                                   \
    }                                                                                                       \
    TARVEX2_KERNEL void GradientRow##Suffix(const BayerRow<T>& r, std::size_t w, int bits, T* X, T* G, T* Y) { \
        const auto [s, n] = Pairs(r.chromaPhase, w);                                                        \
        Gradient5x5<T, Acc>(r.rows[0], r.rows[1], r.rows[2], r.rows[3], r.rows[4], s, n, bits, X, G, Y);    \
    }

TARVEX2_DEMOSAIC_KERNELS(Bytes, std::uint8_t, std::int16_t)
TARVEX2_DEMOSAIC_KERNELS(Narrow, std::uint16_t, std::int16_t)
TARVEX2_DEMOSAIC_KERNELS(Wide, std::uint16_t, std::int32_t)
#undef TARVEX2_DEMOSAIC_KERNELS

}  // namespace

void DemosaicRow(DemosaicMethod method, int bits, const BayerRow<std::uint8_t>& row, std::size_t width,
                 std::uint8_t* ownChroma, std::uint8_t* green, std::uint8_t* otherChroma) {
    switch (method) {
        case DemosaicMethod::NearestNeighbor:
            return NearestRowBytes(row, width, ownChroma, green, otherChroma);
        case DemosaicMethod::Bilinear3x3:
            return BilinearRowBytes(row, width, ownChroma, green, otherChroma);
        case DemosaicMethod::Harlok5x5:
            return GradientRowBytes(row, width, bits, ownChroma, green, otherChroma);
    }
}

void DemosaicRow(DemosaicMethod method, int bits, const BayerRow<std::uint16_t>& row, std::size_t width,
                 std::uint16_t* ownChroma, std::uint16_t* green, std::uint16_t* otherChroma) {
    const bool narrow = bits <= 10;
    switch (method) {
        case DemosaicMethod::NearestNeighbor:
            return narrow ? NearestRowNarrow(row, width, ownChroma, green, otherChroma)
                          : NearestRowWide(row, width, ownChroma, green, otherChroma);
        case DemosaicMethod::Bilinear3x3:
            return narrow ? BilinearRowNarrow(row, width, ownChroma, green, otherChroma)
                          : BilinearRowWide(row, width, ownChroma, green, otherChroma);
        case DemosaicMethod::Harlok5x5:
            return narrow ? GradientRowNarrow(row, width, bits, ownChroma, green, otherChroma)
                          : GradientRowWide(row, width, bits, ownChroma, green, otherChroma);
    }
}

}  // namespace TARVEX2::imageproc
