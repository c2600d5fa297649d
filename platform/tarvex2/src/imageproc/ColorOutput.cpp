#include "ColorOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kernel.h"

namespace TARVEX2::imageproc {
namespace {

constexpr int kMatrixShift = 12;
constexpr int kMatrixLimit = 16 << kMatrixShift;

// BT.601 luma weights in 16 fractional bits; they add up to exactly 1.
constexpr std::uint32_t kLumaR = 19595, kLumaG = 38470, kLumaB = 7471;

struct Layout {
    int r, g, b, alpha, step;
};

constexpr Layout LayoutOf(Packing p) {
    switch (p) {
        case Packing::Bgr8:
            return {2, 1, 0, -1, 3};
        case Packing::Rgba8:
            return {0, 1, 2, 3, 4};
        case Packing::Bgra8:
            return {2, 1, 0, 3, 4};
        default:
            return {0, 1, 2, -1, 3};
    }
}

template <Packing P>
TARVEX2_INLINE void Interleave(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b, int shift,
                               std::size_t n, std::uint8_t* out) {
    constexpr Layout L = LayoutOf(P);
    for (std::size_t i = 0; i < n; ++i) {
        out[L.step * i + L.r] = static_cast<std::uint8_t>(r[i] >> shift);
        out[L.step * i + L.g] = static_cast<std::uint8_t>(g[i] >> shift);
        out[L.step * i + L.b] = static_cast<std::uint8_t>(b[i] >> shift);
        if constexpr (L.alpha >= 0) {
            out[L.step * i + L.alpha] = 0xFF;
        }
    }
}

// Values are first reduced to at most 12 bits so that three products fit into 32 bits; the final shift
// truncates exactly like the plain path, so the identity matrix gives the same bytes.
template <Packing P>
TARVEX2_INLINE void InterleaveMatrix(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b,
                                     int preShift, int shift, const std::int32_t* m, std::size_t n,
                                     std::uint8_t* out) {
    constexpr Layout L = LayoutOf(P);
    const std::int32_t round = 1 << (kMatrixShift - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t R = r[i] >> preShift, G = g[i] >> preShift, B = b[i] >> preShift;
        const std::int32_t outR = (m[0] * R + m[1] * G + m[2] * B + round) >> shift;
        const std::int32_t outG = (m[3] * R + m[4] * G + m[5] * B + round) >> shift;
        const std::int32_t outB = (m[6] * R + m[7] * G + m[8] * B + round) >> shift;
        out[L.step * i + L.r] = static_cast<std::uint8_t>(std::clamp(outR, 0, 255));
        out[L.step * i + L.g] = static_cast<std::uint8_t>(std::clamp(outG, 0, 255));
        out[L.step * i + L.b] = static_cast<std::uint8_t>(std::clamp(outB, 0, 255));
        if constexpr (L.alpha >= 0) {
            out[L.step * i + L.alpha] = 0xFF;
        }
    }
}

#define TARVEX2_COLOR_WRITERS(P)                                                                            \
    TARVEX2_KERNEL void Write##P(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b,   \
                                 int shift, std::size_t n, std::uint8_t* out) {                            \
        Interleave<Packing::P>(r, g, b, shift, n, out);                                                    \
    }                                                                                                      \
    TARVEX2_KERNEL void Write##P##Matrix(const std::uint16_t* r, const std::uint16_t* g,                   \
                                         const std::uint16_t* b, int preShift, int shift,                 \
                                         const std::int32_t* m, std::size_t n, std::uint8_t* out) {        \
        InterleaveMatrix<Packing::P>(r, g, b, preShift, shift, m, n, out);                                 \
    }

TARVEX2_COLOR_WRITERS(Rgb8)
TARVEX2_COLOR_WRITERS(Bgr8)
TARVEX2_COLOR_WRITERS(Rgba8)
TARVEX2_COLOR_WRITERS(Bgra8)
#undef TARVEX2_COLOR_WRITERS

TARVEX2_KERNEL void LumaBytes(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b, int shift,
                              std::size_t n, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t y = (kLumaR * r[i] + kLumaG * g[i] + kLumaB * b[i] + 32768u) >> 16;
        out[i] = static_cast<std::uint8_t>(y >> shift);
    }
}

TARVEX2_KERNEL void LumaWords(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b, int shift,
                              std::size_t n, std::uint16_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t y = (kLumaR * r[i] + kLumaG * g[i] + kLumaB * b[i] + 32768u) >> 16;
        out[i] = static_cast<std::uint16_t>(y << shift);
    }
}

TARVEX2_KERNEL void MonoBytes(const std::uint16_t* in, int shift, std::size_t n, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i] >> shift);
    }
}

TARVEX2_KERNEL void MonoWords(const std::uint16_t* in, int shift, std::size_t n, std::uint16_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint16_t>(in[i] << shift);
    }
}

template <Packing P>
TARVEX2_INLINE void Deinterleave(const std::uint8_t* src, std::size_t n, std::uint16_t* r, std::uint16_t* g,
                                 std::uint16_t* b) {
    constexpr Layout L = LayoutOf(P);
    for (std::size_t i = 0; i < n; ++i) {
        r[i] = src[L.step * i + L.r];
        g[i] = src[L.step * i + L.g];
        b[i] = src[L.step * i + L.b];
    }
}

TARVEX2_KERNEL void ReadRgb8(const std::uint8_t* s, std::size_t n, std::uint16_t* r, std::uint16_t* g,
                             std::uint16_t* b) {
    Deinterleave<Packing::Rgb8>(s, n, r, g, b);
}
TARVEX2_KERNEL void ReadBgr8(const std::uint8_t* s, std::size_t n, std::uint16_t* r, std::uint16_t* g,
                             std::uint16_t* b) {
    Deinterleave<Packing::Bgr8>(s, n, r, g, b);
}
TARVEX2_KERNEL void ReadRgba8(const std::uint8_t* s, std::size_t n, std::uint16_t* r, std::uint16_t* g,
                              std::uint16_t* b) {
    Deinterleave<Packing::Rgba8>(s, n, r, g, b);
}
TARVEX2_KERNEL void ReadBgra8(const std::uint8_t* s, std::size_t n, std::uint16_t* r, std::uint16_t* g,
                              std::uint16_t* b) {
    Deinterleave<Packing::Bgra8>(s, n, r, g, b);
}

// BT.601 full range (Y 0..255, chroma centred on 128), 16 fractional bits.
TARVEX2_KERNEL void YuvToRgb(const std::uint16_t* y, const std::uint16_t* u, const std::uint16_t* v, std::size_t n,
                             std::uint16_t* r, std::uint16_t* g, std::uint16_t* b) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t Y = y[i], U = u[i] - 128, V = v[i] - 128;
        const std::int32_t R = Y + ((91881 * V + 32768) >> 16);
        const std::int32_t G = Y + ((-22554 * U - 46802 * V + 32768) >> 16);
        const std::int32_t B = Y + ((116130 * U + 32768) >> 16);
        r[i] = static_cast<std::uint16_t>(std::clamp(R, 0, 255));
        g[i] = static_cast<std::uint16_t>(std::clamp(G, 0, 255));
        b[i] = static_cast<std::uint16_t>(std::clamp(B, 0, 255));
    }
}

// 4:2:2: two pixels share one U and one V in four bytes; an odd last pixel uses the first half.
template <int Y0, int Y1, int U, int V>
TARVEX2_INLINE void SplitPairsT(const std::uint8_t* s, std::size_t n, std::uint16_t* y, std::uint16_t* u,
                                std::uint16_t* v) {
    const std::size_t pairs = n / 2;
    for (std::size_t j = 0; j < pairs; ++j) {
        const std::uint8_t* q = s + 4 * j;
        y[2 * j] = q[Y0];
        y[2 * j + 1] = q[Y1];
        u[2 * j] = u[2 * j + 1] = q[U];
        v[2 * j] = v[2 * j + 1] = q[V];
    }
    if (n & 1) {
        const std::uint8_t* q = s + 4 * pairs;
        y[n - 1] = q[Y0];
        u[n - 1] = q[U];
        v[n - 1] = q[V];
    }
}

TARVEX2_KERNEL void SplitUyvy(const std::uint8_t* s, std::size_t n, std::uint16_t* y, std::uint16_t* u,
                              std::uint16_t* v) {
    SplitPairsT<1, 3, 0, 2>(s, n, y, u, v);
}

TARVEX2_KERNEL void SplitYuyv(const std::uint8_t* s, std::size_t n, std::uint16_t* y, std::uint16_t* u,
                              std::uint16_t* v) {
    SplitPairsT<0, 2, 1, 3>(s, n, y, u, v);
}

// 4:1:1: U Y0 Y1 V Y2 Y3.
TARVEX2_KERNEL void SplitQuads(const std::uint8_t* s, std::size_t n, std::uint16_t* y, std::uint16_t* u,
                               std::uint16_t* v) {
    static constexpr int kLumaAt[4] = {1, 2, 4, 5};
    const std::size_t quads = n / 4;
    for (std::size_t j = 0; j < quads; ++j) {
        const std::uint8_t* q = s + 6 * j;
        for (int k = 0; k < 4; ++k) {
            y[4 * j + k] = q[kLumaAt[k]];
            u[4 * j + k] = q[0];
            v[4 * j + k] = q[3];
        }
    }
    const std::uint8_t* q = s + 6 * quads;
    for (std::size_t i = 4 * quads; i < n; ++i) {
        y[i] = q[kLumaAt[i % 4]];
        u[i] = q[0];
        v[i] = q[3];
    }
}

TARVEX2_KERNEL void SplitUyv(const std::uint8_t* s, std::size_t n, std::uint16_t* y, std::uint16_t* u,
                             std::uint16_t* v) {
    for (std::size_t i = 0; i < n; ++i) {
        u[i] = s[3 * i];
        y[i] = s[3 * i + 1];
        v[i] = s[3 * i + 2];
    }
}

}  // namespace

FixedMatrix FixedMatrix::FromDoubles(const std::array<double, 9>& values) {
    FixedMatrix m;
    for (std::size_t i = 0; i < 9; ++i) {
        const double scaled = std::isfinite(values[i]) ? std::round(values[i] * (1 << kMatrixShift)) : 0.0;
        m.cells[i] = static_cast<std::int32_t>(
            std::clamp(scaled, static_cast<double>(-kMatrixLimit + 1), static_cast<double>(kMatrixLimit - 1)));
        const std::int32_t unit = (i % 4 == 0) ? (1 << kMatrixShift) : 0;
        m.identity = m.identity && m.cells[i] == unit;
    }
    return m;
}

void WriteColor(Packing target, const PlanarRow& in, const FixedMatrix& matrix, std::size_t count,
                std::uint8_t* out) {
    if (matrix.identity) {
        const int shift = in.bits - 8;
        switch (target) {
            case Packing::Bgr8:
                return WriteBgr8(in.r, in.g, in.b, shift, count, out);
            case Packing::Rgba8:
                return WriteRgba8(in.r, in.g, in.b, shift, count, out);
            case Packing::Bgra8:
                return WriteBgra8(in.r, in.g, in.b, shift, count, out);
            default:
                return WriteRgb8(in.r, in.g, in.b, shift, count, out);
        }
    }
    const int preShift = std::max(in.bits - 12, 0);
    const int shift = kMatrixShift + (in.bits - preShift) - 8;
    const std::int32_t* m = matrix.cells.data();
    switch (target) {
        case Packing::Bgr8:
            return WriteBgr8Matrix(in.r, in.g, in.b, preShift, shift, m, count, out);
        case Packing::Rgba8:
            return WriteRgba8Matrix(in.r, in.g, in.b, preShift, shift, m, count, out);
        case Packing::Bgra8:
            return WriteBgra8Matrix(in.r, in.g, in.b, preShift, shift, m, count, out);
        default:
            return WriteRgb8Matrix(in.r, in.g, in.b, preShift, shift, m, count, out);
    }
}

void WriteLuma(Packing target, const PlanarRow& in, std::size_t count, std::uint8_t* out) {
    if (target == Packing::Word) {
        std::uint16_t words[1024];
        for (std::size_t done = 0; done < count; done += 1024) {
            const std::size_t n = std::min<std::size_t>(1024, count - done);
            LumaWords(in.r + done, in.g + done, in.b + done, 16 - in.bits, n, words);
            std::memcpy(out + 2 * done, words, 2 * n);
        }
        return;
    }
    LumaBytes(in.r, in.g, in.b, in.bits - 8, count, out);
}

void WriteMono(Packing target, const std::uint16_t* in, int bits, std::size_t count, std::uint8_t* out) {
    if (target == Packing::Word) {
        std::uint16_t words[1024];
        for (std::size_t done = 0; done < count; done += 1024) {
            const std::size_t n = std::min<std::size_t>(1024, count - done);
            MonoWords(in + done, 16 - bits, n, words);
            std::memcpy(out + 2 * done, words, 2 * n);
        }
        return;
    }
    MonoBytes(in, bits - 8, count, out);
}

void DecodeRgb(Packing source, const std::uint8_t* data, std::uint64_t first, std::size_t count,
               std::uint16_t* r, std::uint16_t* g, std::uint16_t* b) {
    switch (source) {
        case Packing::Bgr8:
            return ReadBgr8(data + 3 * first, count, r, g, b);
        case Packing::Rgba8:
            return ReadRgba8(data + 4 * first, count, r, g, b);
        case Packing::Bgra8:
            return ReadBgra8(data + 4 * first, count, r, g, b);
        default:
            return ReadRgb8(data + 3 * first, count, r, g, b);
    }
}

void DecodeYuv(Packing source, const std::uint8_t* data, std::uint64_t first, std::size_t count,
               std::uint16_t* y, std::uint16_t* u, std::uint16_t* v, std::uint16_t* r, std::uint16_t* g,
               std::uint16_t* b) {
    switch (source) {
        case Packing::Uyvy:
            SplitUyvy(data + 2 * first, count, y, u, v);
            break;
        case Packing::Yuyv:
            SplitYuyv(data + 2 * first, count, y, u, v);
            break;
        case Packing::Uyyvyy:
            SplitQuads(data + first / 4 * 6, count, y, u, v);
            break;
        default:
            SplitUyv(data + 3 * first, count, y, u, v);
            break;
    }
    if (r != nullptr) {
        YuvToRgb(y, u, v, count, r, g, b);
    }
}

}  // namespace TARVEX2::imageproc
