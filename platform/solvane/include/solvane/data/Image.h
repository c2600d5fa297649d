#pragma once

#include <solvane/Export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace solvane::data {

// A platform image value. Copies share one pixel buffer; two images are the same value only
// when they share it (sharesPixelsWith). The default image is empty.
class SOLVANE_PLUGIN_API Image {
public:
    // How the pixels are laid out. Values not listed are reserved.
    enum class ColorSpace : std::uint32_t {
        kGray = 0,
        kRGB = 1,
        kRGBA = 2,
        kBGR = 4,
        kBGRA = 5,
        kBayerBG = 15,
        kBayerGB = 16,
        kBayerRG = 17,
        kBayerGR = 18,
        kYUV422_UYVY = 24,
    };
    // Bits per component. 8-bit components take one byte, wider ones two (little endian,
    // unpacked). Values not listed are reserved.
    enum class ColorDepth : std::uint32_t {
        k8Bit = 0,
        k10Bit = 1,
        k12Bit = 2,
        k16Bit = 3,
    };

    // An image made for overwriting and its writable pixel buffer.
    struct ForOverwrite;

    // Largest pixel buffer an image may have.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 32;

    Image() noexcept = default;

    // A new image whose pixel buffer (not initialised) the caller fills. The buffer holds
    // width * height * bytesPerPixel(colorSpace, colorDepth) bytes, rows without padding.
    // Reserved colour spaces or depths, a zero size, or a buffer above kMaxBytes raise
    // std::invalid_argument.
    static ForOverwrite makeForOverwrite(std::size_t width, std::size_t height, ColorSpace colorSpace,
                                         ColorDepth colorDepth);

    // Bytes per pixel of a layout; 0 for a reserved colour space or depth.
    static std::size_t bytesPerPixel(ColorSpace colorSpace, ColorDepth colorDepth) noexcept;

    bool empty() const noexcept { return pixels_ == nullptr; }
    std::size_t width() const noexcept { return width_; }
    std::size_t height() const noexcept { return height_; }
    ColorSpace colorSpace() const noexcept { return colorSpace_; }
    ColorDepth colorDepth() const noexcept { return colorDepth_; }
    std::span<const std::byte> pixels() const noexcept;

    bool sharesPixelsWith(const Image& other) const noexcept { return pixels_ == other.pixels_; }

private:
    std::shared_ptr<std::byte[]> pixels_;
    std::size_t size_ = 0;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    ColorSpace colorSpace_ = ColorSpace::kGray;
    ColorDepth colorDepth_ = ColorDepth::k8Bit;
};

struct Image::ForOverwrite {
    Image image;
    std::span<std::byte> pixels;
};

} // namespace solvane::data
