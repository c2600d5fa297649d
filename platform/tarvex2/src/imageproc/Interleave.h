#pragma once

#include <cstddef>
#include <cstdint>

namespace TARVEX2::imageproc {

// Byte shuffles that interleave three planes of 16 bytes into 48: byte i of output block t holds channel
// (16t + i) % 3 of pixel (16t + i) / 3, and mask [t][ch] picks it from channel ch (0x80 clears the byte).
struct ShuffleMasks {
    alignas(16) std::uint8_t bytes[3][3][16];
};

constexpr ShuffleMasks MakeInterleaveMasks() {
    ShuffleMasks m{};
    for (int t = 0; t < 3; ++t) {
        for (int ch = 0; ch < 3; ++ch) {
            for (int i = 0; i < 16; ++i) {
                const int j = 16 * t + i;
                m.bytes[t][ch][i] = static_cast<std::uint8_t>(j % 3 == ch ? j / 3 : 0x80);
            }
        }
    }
    return m;
}

inline constexpr ShuffleMasks kInterleaveMasks = MakeInterleaveMasks();

// out[3i] = a[i], out[3i+1] = b[i], out[3i+2] = c[i].
void Interleave3(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, std::size_t n,
                 std::uint8_t* out);

// As Interleave3 with a fourth byte of 0xFF per pixel.
void Interleave3Opaque(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, std::size_t n,
                       std::uint8_t* out);

// The reverse of Interleave3: a[i] = in[3i], b[i] = in[3i+1], c[i] = in[3i+2].
void Deinterleave3(const std::uint8_t* in, std::size_t n, std::uint8_t* a, std::uint8_t* b, std::uint8_t* c);

}  // namespace TARVEX2::imageproc
