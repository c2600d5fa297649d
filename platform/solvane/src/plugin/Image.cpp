/*
 * Works out pixel layouts and allocates image buffers: the bytes per pixel come from colour space
 * and depth, and makeForOverwrite checks layout and size, allocates from the data memory resource,
 * and returns the image with a writable span over its uninitialised pixels.
 */
#include <solvane/data/Image.h>
#include <solvane/memory/MemoryResources.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <memory_resource>
#include <stdexcept>

namespace solvane::data {

namespace {

std::size_t componentsPerPixel(Image::ColorSpace space) noexcept
{
    switch (space) {
    case Image::ColorSpace::kGray:
    case Image::ColorSpace::kBayerBG:
    case Image::ColorSpace::kBayerGB:
    case Image::ColorSpace::kBayerRG:
    case Image::ColorSpace::kBayerGR:
        return 1;
    case Image::ColorSpace::kYUV422_UYVY:
        return 2; // U Y V Y carries two components per pixel on average
    case Image::ColorSpace::kRGB:
    case Image::ColorSpace::kBGR:
        return 3;
    case Image::ColorSpace::kRGBA:
    case Image::ColorSpace::kBGRA:
        return 4;
    }
    // Zero for an enumerator not listed, here and in bytesPerComponent, which bytesPerPixel passes
    // on and makeForOverwrite refuses.
    return 0;
}

std::size_t bytesPerComponent(Image::ColorDepth depth) noexcept
{
    switch (depth) {
    case Image::ColorDepth::k8Bit:
        return 1;
    case Image::ColorDepth::k10Bit:
    case Image::ColorDepth::k12Bit:
    case Image::ColorDepth::k16Bit:
        return 2;
    }
    return 0;
}

} // namespace

std::size_t Image::bytesPerPixel(ColorSpace colorSpace, ColorDepth colorDepth) noexcept
{
    return componentsPerPixel(colorSpace) * bytesPerComponent(colorDepth);
}

Image::ForOverwrite Image::makeForOverwrite(std::size_t width, std::size_t height, ColorSpace colorSpace,
                                            ColorDepth colorDepth)
{
    const std::size_t pixelBytes = bytesPerPixel(colorSpace, colorDepth);
    if (pixelBytes == 0) {
        throw std::invalid_argument("image layout not supported: colour space " +
                                    std::to_string(static_cast<std::uint32_t>(colorSpace)) + ", colour depth " +
                                    std::to_string(static_cast<std::uint32_t>(colorDepth)));
    }
    // This check comes before the size test, which divides by height.
    if (width == 0 || height == 0) {
        throw std::invalid_argument("image size must not be zero");
    }
    // The first test keeps width*height from overflowing and the second keeps the byte size within
    // kMaxBytes; for example, 1920x1080 RGB at 8 bits is 3 bytes per pixel, 6220800 bytes.
    if (width > kMaxBytes / height || width * height > kMaxBytes / pixelBytes) {
        throw std::invalid_argument("image too large: " + std::to_string(width) + "x" + std::to_string(height));
    }
    const std::size_t size = width * height * pixelBytes;

    // Pixels and their reference count in one allocation, in chunks that keep the pixels aligned.
    using Chunk = std::max_align_t;
    // Rounds up to whole chunks: with a 16-byte max_align_t, a 9-byte 3x3 gray 8-bit image takes
    // one chunk.
    const std::size_t chunks = size / sizeof(Chunk) + (size % sizeof(Chunk) != 0 ? 1 : 0);
    // for_overwrite leaves the pixels uninitialised, so the caller must fill the whole span.
    std::shared_ptr<Chunk[]> block = std::allocate_shared_for_overwrite<Chunk[]>(
        std::pmr::polymorphic_allocator<Chunk>(&memory::memoryResources::data()), chunks);
    auto* raw = reinterpret_cast<std::byte*>(block.get());
    Image image;
    // Aliasing constructor: pixels_ shares ownership of the chunk block while pointing at its
    // first byte.
    image.pixels_ = std::shared_ptr<std::byte[]>(std::move(block), raw);
    image.size_ = size;
    image.width_ = width;
    image.height_ = height;
    image.colorSpace_ = colorSpace;
    image.colorDepth_ = colorDepth;
    return ForOverwrite{image, std::span<std::byte>(raw, size)};
}

std::span<const std::byte> Image::pixels() const noexcept
{
    // An image without a buffer yields an empty span.
    return pixels_ ? std::span<const std::byte>(pixels_.get(), size_) : std::span<const std::byte>();
}

} // namespace solvane::data
