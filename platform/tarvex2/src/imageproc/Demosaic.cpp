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

template <typename Acc>
TARVEX2_INLINE void Nearest(const BayerRow& r, std::size_t width, std::uint16_t* X, std::uint16_t* G,
                            std::uint16_t* Y) {
    const std::uint16_t* c = r.rows[2];
    const std::uint16_t* a = r.nearestFromBelow ? r.rows[3] : r.rows[1];
    const auto [s, n] = Pairs(r.chromaPhase, width);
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

template <typename Acc>
TARVEX2_INLINE void Bilinear(const BayerRow& r, std::size_t width, std::uint16_t* X, std::uint16_t* G,
                             std::uint16_t* Y) {
    const std::uint16_t* u = r.rows[1];
    const std::uint16_t* c = r.rows[2];
    const std::uint16_t* d = r.rows[3];
    const auto [s, n] = Pairs(r.chromaPhase, width);
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        const std::ptrdiff_t x = s + 2 * k;
        X[x] = c[x];
        G[x] = static_cast<std::uint16_t>((Acc(c[x - 1]) + c[x + 1] + u[x] + d[x] + 2) >> 2);
        Y[x] = static_cast<std::uint16_t>((Acc(u[x - 1]) + u[x + 1] + d[x - 1] + d[x + 1] + 2) >> 2);
        X[x + 1] = static_cast<std::uint16_t>((Acc(c[x]) + c[x + 2] + 1) >> 1);
        G[x + 1] = c[x + 1];
        Y[x + 1] = static_cast<std::uint16_t>((Acc(u[x + 1]) + d[x + 1] + 1) >> 1);
    }
}

// Gradient-corrected linear interpolation on a 5x5 window: the bilinear estimate of a missing colour is
// corrected by the Laplacian of the colour that was sampled at the pixel. Weights are in sixteenths.
template <typename Acc>
TARVEX2_INLINE void Gradient5x5(const BayerRow& r, std::size_t width, int bits, std::uint16_t* X,
                                std::uint16_t* G, std::uint16_t* Y) {
    const std::uint16_t* uu = r.rows[0];
    const std::uint16_t* u = r.rows[1];
    const std::uint16_t* c = r.rows[2];
    const std::uint16_t* d = r.rows[3];
    const std::uint16_t* dd = r.rows[4];
    const Acc hi = static_cast<Acc>((1 << bits) - 1);
    const Acc lo = 0;
    const auto [s, n] = Pairs(r.chromaPhase, width);
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        const std::ptrdiff_t x = s + 2 * k;
        // Chroma pixel at x.
        {
            const Acc centre = c[x];
            const Acc cross = Acc(c[x - 1]) + c[x + 1] + u[x] + d[x];
            const Acc far = Acc(c[x - 2]) + c[x + 2] + uu[x] + dd[x];
            const Acc diag = Acc(u[x - 1]) + u[x + 1] + d[x - 1] + d[x + 1];
            const Acc g = (8 * centre + 4 * cross - 2 * far + 8) >> 4;
            const Acc y = (12 * centre + 4 * diag - 3 * far + 8) >> 4;
            X[x] = c[x];
            G[x] = static_cast<std::uint16_t>(std::clamp(g, lo, hi));
            Y[x] = static_cast<std::uint16_t>(std::clamp(y, lo, hi));
        }
        // Green pixel at x + 1: own chroma left and right, the other chroma above and below.
        {
            const std::ptrdiff_t p = x + 1;
            const Acc centre = c[p];
            const Acc horiz = Acc(c[p - 1]) + c[p + 1];
            const Acc vert = Acc(u[p]) + d[p];
            const Acc farH = Acc(c[p - 2]) + c[p + 2];
            const Acc farV = Acc(uu[p]) + dd[p];
            const Acc diag = Acc(u[p - 1]) + u[p + 1] + d[p - 1] + d[p + 1];
            const Acc base = 10 * centre - 2 * diag + 8;
            const Acc xv = (base + 8 * horiz - 2 * farH + farV) >> 4;
            const Acc yv = (base + 8 * vert - 2 * farV + farH) >> 4;
            X[p] = static_cast<std::uint16_t>(std::clamp(xv, lo, hi));
            G[p] = c[p];
            Y[p] = static_cast<std::uint16_t>(std::clamp(yv, lo, hi));
        }
    }
}

// Samples of up to 10 bits keep every sum of these filters within 16 bits.
TARVEX2_KERNEL void NearestRow(const BayerRow& r, std::size_t w, std::uint16_t* X, std::uint16_t* G,
                               std::uint16_t* Y) {
    Nearest<int>(r, w, X, G, Y);
}
TARVEX2_KERNEL void BilinearRowNarrow(const BayerRow& r, std::size_t w, std::uint16_t* X, std::uint16_t* G,
                                      std::uint16_t* Y) {
    Bilinear<std::int16_t>(r, w, X, G, Y);
}
TARVEX2_KERNEL void BilinearRowWide(const BayerRow& r, std::size_t w, std::uint16_t* X, std::uint16_t* G,
                                    std::uint16_t* Y) {
    Bilinear<std::int32_t>(r, w, X, G, Y);
}
TARVEX2_KERNEL void GradientRowNarrow(const BayerRow& r, std::size_t w, int bits, std::uint16_t* X,
                                      std::uint16_t* G, std::uint16_t* Y) {
    Gradient5x5<std::int16_t>(r, w, bits, X, G, Y);
}
TARVEX2_KERNEL void GradientRowWide(const BayerRow& r, std::size_t w, int bits, std::uint16_t* X,
                                    std::uint16_t* G, std::uint16_t* Y) {
    Gradient5x5<std::int32_t>(r, w, bits, X, G, Y);
}

}  // namespace

void DemosaicRow(DemosaicMethod method, int bits, const BayerRow& row, std::size_t width,
                 std::uint16_t* ownChroma, std::uint16_t* green, std::uint16_t* otherChroma) {
    const bool narrow = bits <= 10;
    switch (method) {
        case DemosaicMethod::NearestNeighbor:
            NearestRow(row, width, ownChroma, green, otherChroma);
            return;
        case DemosaicMethod::Bilinear3x3:
            narrow ? BilinearRowNarrow(row, width, ownChroma, green, otherChroma)
                   : BilinearRowWide(row, width, ownChroma, green, otherChroma);
            return;
        case DemosaicMethod::Harlok5x5:
            narrow ? GradientRowNarrow(row, width, bits, ownChroma, green, otherChroma)
                   : GradientRowWide(row, width, bits, ownChroma, green, otherChroma);
            return;
    }
}

}  // namespace TARVEX2::imageproc
