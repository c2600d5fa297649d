/*
 * Converts between planar channel rows and packed pixel layouts. The Decode functions split 8-bit
 * RGB, 16-bit RGB or YUV sources into one plane per channel, and can carry YUV on to RGB. The
 * Write functions take those planes to interleaved colour, luma or mono targets, stored as bytes
 * or as little-endian words. Each public function is a thin switch over Packing that hands off to
 * a file-local kernel. Work that needs 8-bit or word intermediates runs in kChunk-pixel pieces
 * through aligned stack buffers. FixedMatrix::FromDoubles prepares the colour matrix once, and its
 * identity flag lets WriteColor skip the matrix and only narrow and interleave.
 */
#include "ColorOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "InterleavedLuma.h"
#include "Interleave.h"
#include "Kernel.h"
#include "PackedYuv.h"

namespace TARVEX2::imageproc {
namespace {

// Matrix coefficients carry 12 fractional bits, so 1.0 is stored as 4096.
constexpr int kMatrixShift = 12;
// 16 << 12 is 65536; FromDoubles clamps every cell to plus or minus 65535, which keeps each
// coefficient below 16 in magnitude.
constexpr int kMatrixLimit = 16 << kMatrixShift;
// Pixels per pass through the 512-entry stack buffers in WriteColor and InWords; longer counts are
// walked in steps of this size, the last step shorter.
constexpr std::size_t kChunk = 512;

// Restrict-qualified pointer aliases: every kernel taking them assumes its input and output rows
// never overlap.
template <typename T>
using In = const T* __restrict;
template <typename T>
using Out = T* __restrict;

// Drops the low `shift` bits by truncation; e.g. a 10-bit 1023 with shift 2 gives 255.
template <typename T>
TARVEX2_INLINE void NarrowT(In<T> in, int shift, std::size_t n, Out<std::uint8_t> out) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i] >> shift);
    }
}

// Values are first reduced to at most 12 bits so that three products fit into 32 bits; the final shift
// truncates exactly like the plain path, so the identity matrix gives the same bytes.
template <typename T>
TARVEX2_INLINE void MatrixT(In<T> r, In<T> g, In<T> b, int preShift, int shift, const std::int32_t* m, std::size_t n,
                            Out<std::uint8_t> outR, Out<std::uint8_t> outG, Out<std::uint8_t> outB) {
    // Half of one matrix unit, 2048. With shift 12 (8-bit input) it rounds to nearest. Deeper
    // input has larger shifts but the same 2048, which is under half a step, so identity
    // truncates: for 12-bit input the shift is 16, and (R*4096 + 2048) >> 16 equals R >> 4 because
    // the dropped part is at most 15*4096 + 2048 < 65536.
    const std::int32_t round = 1 << (kMatrixShift - 1);
    // Row-major 3x3: m0..m2 build red, m3..m5 green and m6..m8 blue from the input R, G and B.
    const std::int32_t m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7],
                       m8 = m[8];
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t R = r[i] >> preShift, G = g[i] >> preShift, B = b[i] >> preShift;
        // Each result is clamped to 0..255, so negative coefficients or sums above full scale
        // saturate instead of wrapping.
        outR[i] = static_cast<std::uint8_t>(std::clamp((m0 * R + m1 * G + m2 * B + round) >> shift, 0, 255));
        outG[i] = static_cast<std::uint8_t>(std::clamp((m3 * R + m4 * G + m5 * B + round) >> shift, 0, 255));
        outB[i] = static_cast<std::uint8_t>(std::clamp((m6 * R + m7 * G + m8 * B + round) >> shift, 0, 255));
    }
}

// The luma weights are applied with 16 fractional bits, and adding 32768 rounds the sum to
// nearest; the result is then shifted down by `down` and up by `up` to reach the output depth.
template <typename T, typename O>
TARVEX2_INLINE void LumaT(In<T> r, In<T> g, In<T> b, int down, int up, std::size_t n, Out<O> out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t y = (kLumaR * r[i] + kLumaG * g[i] + kLumaB * b[i] + 32768u) >> 16;
        out[i] = static_cast<O>((y >> down) << up);
    }
}

TARVEX2_KERNEL void Narrow16(In<std::uint16_t> in, int shift, std::size_t n, Out<std::uint8_t> out) {
    NarrowT<std::uint16_t>(in, shift, n, out);
}
// The mask clears bits above the sample depth before the shift, so stray high bits in a word
// cannot reach the output byte.
TARVEX2_KERNEL void NarrowMaskedWords(In<std::uint8_t> words, std::uint16_t mask, int shift, std::size_t n,
                                      Out<std::uint8_t> out) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint16_t w;
        std::memcpy(&w, words + 2 * i, 2);  // little-endian host, as the formats are
        out[i] = static_cast<std::uint8_t>((w & mask) >> shift);
    }
}
TARVEX2_KERNEL void Matrix8(In<std::uint8_t> r, In<std::uint8_t> g, In<std::uint8_t> b, int preShift, int shift,
                            const std::int32_t* m, std::size_t n, Out<std::uint8_t> oR, Out<std::uint8_t> oG,
                            Out<std::uint8_t> oB) {
    MatrixT<std::uint8_t>(r, g, b, preShift, shift, m, n, oR, oG, oB);
}
TARVEX2_KERNEL void Matrix16(In<std::uint16_t> r, In<std::uint16_t> g, In<std::uint16_t> b, int preShift, int shift,
                             const std::int32_t* m, std::size_t n, Out<std::uint8_t> oR, Out<std::uint8_t> oG,
                             Out<std::uint8_t> oB) {
    MatrixT<std::uint16_t>(r, g, b, preShift, shift, m, n, oR, oG, oB);
}
TARVEX2_KERNEL void Luma8To8(In<std::uint8_t> r, In<std::uint8_t> g, In<std::uint8_t> b, std::size_t n,
                             Out<std::uint8_t> out) {
    LumaT<std::uint8_t, std::uint8_t>(r, g, b, 0, 0, n, out);
}
TARVEX2_KERNEL void Luma16To8(In<std::uint16_t> r, In<std::uint16_t> g, In<std::uint16_t> b, int down,
                              std::size_t n, Out<std::uint8_t> out) {
    LumaT<std::uint16_t, std::uint8_t>(r, g, b, down, 0, n, out);
}
// Luma of 8-bit input goes to the top byte of the word, so 255 becomes 65280.
TARVEX2_KERNEL void Luma8To16(In<std::uint8_t> r, In<std::uint8_t> g, In<std::uint8_t> b, std::size_t n,
                              Out<std::uint16_t> out) {
    LumaT<std::uint8_t, std::uint16_t>(r, g, b, 0, 8, n, out);
}
TARVEX2_KERNEL void Luma16To16(In<std::uint16_t> r, In<std::uint16_t> g, In<std::uint16_t> b, int up,
                               std::size_t n, Out<std::uint16_t> out) {
    LumaT<std::uint16_t, std::uint16_t>(r, g, b, 0, up, n, out);
}
// Moves samples of `bits` depth to the top of a 16-bit word with up = 16 - bits; e.g. a 10-bit
// 1023 shifted by 6 gives 65472.
TARVEX2_KERNEL void Widen(In<std::uint16_t> in, int up, std::size_t n, Out<std::uint16_t> out) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint16_t>(in[i] << up);
    }
}
TARVEX2_KERNEL void WidenBytes(In<std::uint8_t> in, std::size_t n, Out<std::uint16_t> out) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint16_t>(in[i] << 8);
    }
}

// Maps R, G and B planes onto the target's byte order: BGR targets get the planes reversed, the
// two four-byte targets go through Interleave3Opaque, and every other packing is written as R, G,
// B.
void Interleave(Packing target, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::size_t n,
                std::uint8_t* out) {
    switch (target) {
        case Packing::Bgr8:
            return Interleave3(b, g, r, n, out);
        case Packing::Rgba8:
            return Interleave3Opaque(r, g, b, n, out);
        case Packing::Bgra8:
            return Interleave3Opaque(b, g, r, n, out);
        default:
            return Interleave3(r, g, b, n, out);
    }
}

// Bytes per output pixel of a colour target; the chunk that starts at pixel `done` is written at
// out + done * Step.
std::size_t Step(Packing target) { return target == Packing::Rgba8 || target == Packing::Bgra8 ? 4 : 3; }

// 16-bit results are stored little-endian, as the formats are; the host is little-endian too.
template <typename F>
void InWords(std::size_t count, std::uint8_t* out, F fill) {
    // Results are staged in an aligned word buffer and copied out as bytes, so `out` need not be
    // 2-byte aligned; out + 2 * done is the byte offset of pixel done.
    alignas(32) std::uint16_t words[kChunk];
    for (std::size_t done = 0; done < count; done += kChunk) {
        const std::size_t n = std::min(kChunk, count - done);
        fill(done, n, words);
        std::memcpy(out + 2 * done, words, 2 * n);
    }
}

// 4:2:2: two pixels share one U and one V in four bytes; an odd last pixel uses the first half.
template <int Y0, int Y1, int U, int V>
TARVEX2_INLINE void SplitPairsT(In<std::uint8_t> s, std::size_t n, Out<std::uint8_t> y, Out<std::uint8_t> u,
                                Out<std::uint8_t> v) {
    // Each pixel pair reads one 4-byte group: pixel 2j takes luma Y0, pixel 2j+1 takes luma Y1,
    // and both copy the group's U and V.
    const std::size_t pairs = n / 2;
    for (std::size_t j = 0; j < pairs; ++j) {
        const std::uint8_t* q = s + 4 * j;
        y[2 * j] = q[Y0];
        y[2 * j + 1] = q[Y1];
        u[2 * j] = q[U];
        u[2 * j + 1] = q[U];
        v[2 * j] = q[V];
        v[2 * j + 1] = q[V];
    }
    if (n & 1) {
        const std::uint8_t* q = s + 4 * pairs;
        y[n - 1] = q[Y0];
        u[n - 1] = q[U];
        v[n - 1] = q[V];
    }
}

TARVEX2_KERNEL void SplitUyvy(In<std::uint8_t> s, std::size_t n, Out<std::uint8_t> y, Out<std::uint8_t> u,
                              Out<std::uint8_t> v) {
    // UYVY has U at byte 0, Y0 at byte 1, V at byte 2 and Y1 at byte 3.
    SplitPairsT<1, 3, 0, 2>(s, n, y, u, v);
}

TARVEX2_KERNEL void SplitYuyv(In<std::uint8_t> s, std::size_t n, Out<std::uint8_t> y, Out<std::uint8_t> u,
                              Out<std::uint8_t> v) {
    // YUYV has Y0 at byte 0, U at byte 1, Y1 at byte 2 and V at byte 3.
    SplitPairsT<0, 2, 1, 3>(s, n, y, u, v);
}

// 4:1:1: U Y0 Y1 V Y2 Y3.
TARVEX2_KERNEL void SplitQuads(In<std::uint8_t> s, std::size_t n, Out<std::uint8_t> y, Out<std::uint8_t> u,
                               Out<std::uint8_t> v) {
    // Byte offsets of the four lumas in each 6-byte group; U at byte 0 and V at byte 3 are shared
    // by all four pixels.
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
    // A tail of 1 to 3 pixels reads the next group. Because the tail starts at 4 * quads, i % 4 is
    // the pixel's place in that group; e.g. n = 6 takes pixels 4 and 5 from luma offsets 1 and 2.
    const std::uint8_t* q = s + 6 * quads;
    for (std::size_t i = 4 * quads; i < n; ++i) {
        y[i] = q[kLumaAt[i % 4]];
        u[i] = q[0];
        v[i] = q[3];
    }
}

// The first three bytes of every `Step` bytes; a fixed step keeps the loop vectorisable.
template <std::size_t Step>
TARVEX2_INLINE void SplitT(In<std::uint8_t> s, std::size_t n, Out<std::uint8_t> a, Out<std::uint8_t> b,
                           Out<std::uint8_t> c) {
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = s[Step * i];
        b[i] = s[Step * i + 1];
        c[i] = s[Step * i + 2];
    }
}

// Three-byte pixels go through Deinterleave3; callers swap the output pointers to read BGR order
// or U, Y, V order.
void SplitRgb(In<std::uint8_t> s, std::size_t n, Out<std::uint8_t> r, Out<std::uint8_t> g, Out<std::uint8_t> b) {
    Deinterleave3(s, n, r, g, b);
}

TARVEX2_KERNEL void SplitRgba(In<std::uint8_t> s, std::size_t n, Out<std::uint8_t> r, Out<std::uint8_t> g,
                              Out<std::uint8_t> b) {
    // Four-byte pixels: the fourth byte of each pixel is skipped.
    SplitT<4>(s, n, r, g, b);
}

TARVEX2_KERNEL void SplitWords(In<std::uint8_t> s, std::size_t n, Out<std::uint16_t> a, Out<std::uint16_t> b,
                               Out<std::uint16_t> c) {
    for (std::size_t i = 0; i < n; ++i) {
        // Each channel is a little-endian word built from two bytes, six bytes per pixel; e.g.
        // bytes 0x34 then 0x12 give 0x1234.
        a[i] = static_cast<std::uint16_t>(s[6 * i] | (s[6 * i + 1] << 8));
        b[i] = static_cast<std::uint16_t>(s[6 * i + 2] | (s[6 * i + 3] << 8));
        c[i] = static_cast<std::uint16_t>(s[6 * i + 4] | (s[6 * i + 5] << 8));
    }
}

TARVEX2_KERNEL void MaskWords(Out<std::uint16_t> v, std::size_t n, std::uint16_t mask) {
    for (std::size_t i = 0; i < n; ++i) {
        v[i] &= mask;
    }
}

// The planar form of the 4:2:2 kernels' formula, for the YUV layouts and targets they do not cover.
TARVEX2_KERNEL void YuvToRgb(In<std::uint8_t> y, In<std::uint8_t> u, In<std::uint8_t> v, std::size_t n,
                             Out<std::uint8_t> r, Out<std::uint8_t> g, Out<std::uint8_t> b) {
    for (std::size_t i = 0; i < n; ++i) {
        // ChromaOffsetsOf turns one U, V pair into per-channel offsets, which are added to luma
        // and clamped to a byte.
        const ChromaOffsets d = ChromaOffsetsOf(u[i], v[i]);
        r[i] = ClampToByte(y[i] + d.r);
        g[i] = ClampToByte(y[i] + d.g);
        b[i] = ClampToByte(y[i] + d.b);
    }
}

}  // namespace

// Each value is scaled by 4096 and rounded, with NaN or infinity becoming 0, then clamped to plus
// or minus 65535; e.g. 1.0 gives 4096, 0.299 gives 1225 and 20.0 is clamped to 65535.
FixedMatrix FixedMatrix::FromDoubles(const std::array<double, 9>& values) {
    FixedMatrix m;
    for (std::size_t i = 0; i < 9; ++i) {
        const double scaled = std::isfinite(values[i]) ? std::round(values[i] * (1 << kMatrixShift)) : 0.0;
        m.cells[i] = static_cast<std::int32_t>(
            std::clamp(scaled, static_cast<double>(-kMatrixLimit + 1), static_cast<double>(kMatrixLimit - 1)));
        // Indices 0, 4 and 8 (i % 4 == 0) form the diagonal. identity stays true only if each
        // diagonal cell is exactly 4096 and each other cell is 0, so 1.0001, which rounds to 4096,
        // still counts as identity.
        const std::int32_t unit = (i % 4 == 0) ? (1 << kMatrixShift) : 0;
        m.identity = m.identity && m.cells[i] == unit;
    }
    return m;
}

void WriteColor(Packing target, const Planar<std::uint8_t>& in, const FixedMatrix& matrix, std::size_t count,
                std::uint8_t* out) {
    // The identity matrix leaves 8-bit values unchanged, so the whole row is interleaved at once
    // without staging.
    if (matrix.identity) {
        Interleave(target, in.r, in.g, in.b, count, out);
        return;
    }
    alignas(32) std::uint8_t r[kChunk], g[kChunk], b[kChunk];
    for (std::size_t done = 0; done < count; done += kChunk) {
        const std::size_t n = std::min(kChunk, count - done);
        // preShift 0 and shift 12 bring the fixed-point sums back to 8 bits with rounding.
        Matrix8(in.r + done, in.g + done, in.b + done, 0, kMatrixShift, matrix.cells.data(), n, r, g, b);
        Interleave(target, r, g, b, n, out + done * Step(target));
    }
}

void WriteColor(Packing target, const Planar<std::uint16_t>& in, const FixedMatrix& matrix, std::size_t count,
                std::uint8_t* out) {
    alignas(32) std::uint8_t r[kChunk], g[kChunk], b[kChunk];
    // Mono sources pass one row for all three channels; comparing the pointers detects this, and
    // the identity path then narrows the row once and interleaves that one buffer three times.
    const bool grey = in.r == in.g && in.g == in.b;
    // Keeps at most 12 significant bits for the matrix and picks the shift that lands on 8 bits:
    // 16-bit input gives preShift 4 and shift 16, while 10-bit input gives preShift 0 and shift
    // 14.
    const int preShift = std::max(in.bits - 12, 0);
    const int shift = kMatrixShift + (in.bits - preShift) - 8;
    for (std::size_t done = 0; done < count; done += kChunk) {
        const std::size_t n = std::min(kChunk, count - done);
        // pg and pb default to the chunk's g and b buffers; only the grey path points both at r.
        const std::uint8_t *pg = g, *pb = b;
        if (!matrix.identity) {
            Matrix16(in.r + done, in.g + done, in.b + done, preShift, shift, matrix.cells.data(), n, r, g, b);
        } else if (grey) {
            Narrow16(in.r + done, in.bits - 8, n, r);
            pg = pb = r;
        } else {
            Narrow16(in.r + done, in.bits - 8, n, r);
            Narrow16(in.g + done, in.bits - 8, n, g);
            Narrow16(in.b + done, in.bits - 8, n, b);
        }
        Interleave(target, r, pg, pb, n, out + done * Step(target));
    }
}

void WriteLuma(Packing target, const Planar<std::uint8_t>& in, std::size_t count, std::uint8_t* out) {
    // Mono16 targets go through word staging; any other target gets one byte per pixel.
    if (target == Packing::Word) {
        InWords(count, out, [&](std::size_t at, std::size_t n, std::uint16_t* words) {
            Luma8To16(in.r + at, in.g + at, in.b + at, n, words);
        });
        return;
    }
    Luma8To8(in.r, in.g, in.b, count, out);
}

void WriteLuma(Packing target, const Planar<std::uint16_t>& in, std::size_t count, std::uint8_t* out) {
    if (target == Packing::Word) {
        InWords(count, out, [&](std::size_t at, std::size_t n, std::uint16_t* words) {
            // up = 16 - bits scales luma of `bits`-deep input to the full word, e.g. a shift of 4
            // for 12-bit samples.
            Luma16To16(in.r + at, in.g + at, in.b + at, 16 - in.bits, n, words);
        });
        return;
    }
    // down = bits - 8 narrows to a byte, e.g. a shift of 2 for 10-bit samples.
    Luma16To8(in.r, in.g, in.b, in.bits - 8, count, out);
}

void WriteMono(Packing target, const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    if (target == Packing::Word) {
        InWords(count, out, [&](std::size_t at, std::size_t n, std::uint16_t* words) { WidenBytes(in + at, n, words); });
        return;
    }
    // 8-bit mono to a byte target is a plain copy.
    std::memcpy(out, in, count);
}

void WriteMono(Packing target, const std::uint16_t* in, int bits, std::size_t count, std::uint8_t* out) {
    if (target == Packing::Word) {
        InWords(count, out,
                [&](std::size_t at, std::size_t n, std::uint16_t* words) { Widen(in + at, 16 - bits, n, words); });
        return;
    }
    Narrow16(in, bits - 8, count, out);
}

void NarrowWords(const std::uint8_t* words, int bits, std::size_t count, std::uint8_t* out) {
    // The mask keeps the low `bits` bits and bits - 8 is the narrowing shift; e.g. bits 10 gives
    // mask 0x3FF and shift 2, so 0xFFFF becomes 255. bits must be at least 8 for the shift to be
    // non-negative.
    NarrowMaskedWords(words, static_cast<std::uint16_t>((1u << bits) - 1), bits - 8, count, out);
}

void DecodeRgb(Packing source, const std::uint8_t* data, std::uint64_t planePixels, std::uint64_t first,
               std::size_t count, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
    switch (source) {
        case Packing::Planar8:
            // Planar sources hold three whole planes of planePixels pixels each, so the same pixel
            // offset is read from each plane.
            std::memcpy(r, data + first, count);
            std::memcpy(g, data + planePixels + first, count);
            std::memcpy(b, data + 2 * planePixels + first, count);
            return;
        case Packing::Bgr8:
            // BGR input reuses the RGB splitter with the red and blue outputs swapped.
            return SplitRgb(data + 3 * first, count, b, g, r);
        case Packing::Rgba8:
            return SplitRgba(data + 4 * first, count, r, g, b);
        case Packing::Bgra8:
            return SplitRgba(data + 4 * first, count, b, g, r);
        default:
            return SplitRgb(data + 3 * first, count, r, g, b);
    }
}

void DecodeRgbWords(Packing source, const std::uint8_t* data, std::uint64_t planePixels, std::uint64_t first,
                    std::size_t count, std::uint16_t mask, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b) {
    // Words are little-endian like the host; they are copied out and masked in place.
    if (source == Packing::Planar16) {
        // Word planes are copied as bytes; offsets are doubled because each sample is two bytes.
        std::memcpy(r, data + 2 * first, 2 * count);
        std::memcpy(g, data + 2 * (planePixels + first), 2 * count);
        std::memcpy(b, data + 2 * (2 * planePixels + first), 2 * count);
    } else {
        // Rgb16 and Bgr16 differ only in which output plane gets the first word of each pixel.
        std::uint16_t* first3 = source == Packing::Bgr16 ? b : r;
        std::uint16_t* third = source == Packing::Bgr16 ? r : b;
        SplitWords(data + 6 * first, count, first3, g, third);
    }
    // Masking after the copy clears bits above the depth, so narrowing shifts later on cannot
    // carry high bits into the result.
    MaskWords(r, count, mask);
    MaskWords(g, count, mask);
    MaskWords(b, count, mask);
}

void DecodeYuv(Packing source, const std::uint8_t* data, std::uint64_t first, std::size_t count, std::uint8_t* y,
               std::uint8_t* u, std::uint8_t* v, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
    switch (source) {
        case Packing::Uyvy:
            SplitUyvy(data + 2 * first, count, y, u, v);
            break;
        case Packing::Yuyv:
            SplitYuyv(data + 2 * first, count, y, u, v);
            break;
        case Packing::Uyyvyy:
            // Each 6-byte group covers four pixels, so first / 4 * 6 is the group's start; it is
            // exact only when first is a multiple of 4.
            SplitQuads(data + first / 4 * 6, count, y, u, v);
            break;
        default:
            // Any other YUV packing is read as three bytes per pixel in U, Y, V order.
            SplitRgb(data + 3 * first, count, u, y, v);
            break;
    }
    // Callers that need only the Y plane pass r as null and skip the RGB conversion; g and b are
    // then not used.
    if (r != nullptr) {
        YuvToRgb(y, u, v, count, r, g, b);
    }
}

}  // namespace TARVEX2::imageproc
