#include "Demosaic.h"

#include <algorithm>
#include <cstddef>

#include "Kernel.h"

namespace TARVEX2::imageproc {
namespace {

// Every pixel computes the formulas of both pixel kinds and keeps the one of its kind, so the loops run
// over contiguous columns with selects instead of branches and vectorise without shuffles. A pixel is a
// chroma pixel when its column parity equals the row's phase.

template <typename T>
TARVEX2_INLINE void Nearest(const T* __restrict c, const T* __restrict a, std::size_t phase, std::size_t columnParity,
                            std::size_t width, T* __restrict X, T* __restrict G, T* __restrict Y) {
    for (std::size_t x = 0; x < width; ++x) {
        const bool chroma = (x & 1) == phase;
        // Bit masks instead of ?: keep the compiler from turning the selects into branches.
        const T mask = static_cast<T>(-T(chroma));
        // The Bayer tile pairs even image columns with the next one: its other column is x + 1 or x - 1.
        const T even = static_cast<T>(-T(((x ^ columnParity) & 1) == 0));
        const T centre = c[x], other = a[x];
        const T partner = static_cast<T>((c[x + 1] & even) | (c[x - 1] & ~even));
        const T otherPartner = static_cast<T>((a[x + 1] & even) | (a[x - 1] & ~even));
        X[x] = static_cast<T>((centre & mask) | (partner & ~mask));
        G[x] = static_cast<T>((partner & mask) | (centre & ~mask));
        Y[x] = static_cast<T>((otherPartner & mask) | (other & ~mask));
    }
}

template <typename T, typename Acc>
TARVEX2_INLINE void Bilinear(const T* __restrict u, const T* __restrict c, const T* __restrict d, std::size_t phase,
                             std::size_t width, T* __restrict X, T* __restrict G, T* __restrict Y) {
    for (std::size_t x = 0; x < width; ++x) {
        const bool chroma = (x & 1) == phase;
        const Acc horiz = Acc(Acc(c[x - 1]) + Acc(c[x + 1]));
        const Acc vert = Acc(Acc(u[x]) + Acc(d[x]));
        const Acc diag = Acc(Acc(u[x - 1]) + Acc(u[x + 1]) + Acc(d[x - 1]) + Acc(d[x + 1]));
        const T greenAtChroma = static_cast<T>(Acc(horiz + vert + 2) >> 2);
        const T otherAtChroma = static_cast<T>(Acc(diag + 2) >> 2);
        const T ownAtGreen = static_cast<T>(Acc(horiz + 1) >> 1);
        const T otherAtGreen = static_cast<T>(Acc(vert + 1) >> 1);
        X[x] = chroma ? c[x] : ownAtGreen;
        G[x] = chroma ? greenAtChroma : c[x];
        Y[x] = chroma ? otherAtChroma : otherAtGreen;
    }
}

// Gradient-corrected linear interpolation on a 5x5 window: the bilinear estimate of a missing colour is
// corrected by the Laplacian of the colour that was sampled at the pixel. Weights are in sixteenths.
template <typename T, typename Acc>
TARVEX2_INLINE void Gradient5x5(const T* __restrict uu, const T* __restrict u, const T* __restrict c,
                                const T* __restrict d, const T* __restrict dd, std::size_t phase, std::size_t width,
                                int bits, T* __restrict X, T* __restrict G, T* __restrict Y) {
    const Acc hi = static_cast<Acc>((1 << bits) - 1);
    const Acc lo = 0;
    for (std::size_t x = 0; x < width; ++x) {
        const bool chroma = (x & 1) == phase;
        const Acc centre = c[x];
        const Acc horiz = Acc(Acc(c[x - 1]) + Acc(c[x + 1]));
        const Acc vert = Acc(Acc(u[x]) + Acc(d[x]));
        const Acc farH = Acc(Acc(c[x - 2]) + Acc(c[x + 2]));
        const Acc farV = Acc(Acc(uu[x]) + Acc(dd[x]));
        const Acc diag = Acc(Acc(u[x - 1]) + Acc(u[x + 1]) + Acc(d[x - 1]) + Acc(d[x + 1]));
        // At a chroma pixel: green from the cross, the other chroma from the diagonals.
        const Acc greenAtChroma = Acc(Acc(8 * centre + 4 * (horiz + vert) - 2 * (farH + farV) + 8) >> 4);
        const Acc otherAtChroma = Acc(Acc(12 * centre + 4 * diag - 3 * (farH + farV) + 8) >> 4);
        // At a green pixel: the row's chroma left and right, the other chroma above and below.
        const Acc base = Acc(10 * centre - 2 * diag + 8);
        const Acc ownAtGreen = Acc(Acc(base + 8 * horiz - 2 * farH + farV) >> 4);
        const Acc otherAtGreen = Acc(Acc(base + 8 * vert - 2 * farV + farH) >> 4);
        X[x] = chroma ? c[x] : static_cast<T>(std::clamp(ownAtGreen, lo, hi));
        G[x] = chroma ? static_cast<T>(std::clamp(greenAtChroma, lo, hi)) : c[x];
        Y[x] = static_cast<T>(std::clamp(chroma ? otherAtChroma : otherAtGreen, lo, hi));
    }
}

// Narrow kernels accumulate in 16 bits: with samples of up to 10 bits no sum of these filters overflows.
#define TARVEX2_DEMOSAIC_KERNELS(Suffix, T, Acc)                                                             \
    TARVEX2_KERNEL void NearestRow##Suffix(const BayerRow<T>& r, std::size_t w, T* X, T* G, T* Y) {         \
        Nearest<T>(r.rows[2], r.nearestFromBelow ? r.rows[3] : r.rows[1], std::size_t(r.chromaPhase),          \
                   std::size_t(r.columnParity), w, X, G, Y);                                                   \
    }                                                                                                       \
    TARVEX2_KERNEL void BilinearRow##Suffix(const BayerRow<T>& r, std::size_t w, T* X, T* G, T* Y) {        \
        Bilinear<T, Acc>(r.rows[1], r.rows[2], r.rows[3], std::size_t(r.chromaPhase), w, X, G, Y);          \
    }                                                                                                       \
    TARVEX2_KERNEL void GradientRow##Suffix(const BayerRow<T>& r, std::size_t w, int bits, T* X, T* G, T* Y) { \
        Gradient5x5<T, Acc>(r.rows[0], r.rows[1], r.rows[2], r.rows[3], r.rows[4], std::size_t(r.chromaPhase), w, \
                            bits, X, G, Y);                                                                 \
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
