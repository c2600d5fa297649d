/*
 * Holds an image's size, pixel format and bytes, either in caller memory it only points at or in a
 * buffer it owns. Init picks the mode from whether data is null, and GetBuffer returns whichever
 * is set.
 */
#include <new>
#include <string>

#include "tarvex2/Exceptions.h"
#include "tarvex2/ImageProcessor.h"

namespace TARVEX2 {

// The buffer is built in a local first, so a failed allocation throws before any field changes.
// Length 0 leaves the buffer null.
void Image::Allocate(uint64_t width, uint64_t height, const String& pixelFormat, uint64_t length, bool zeroed) {
    std::unique_ptr<unsigned char[]> buffer;
    if (length > 0) {
        try {
            buffer.reset(zeroed ? new unsigned char[length]() : new unsigned char[length]);
        } catch (const std::bad_alloc&) {
            throw Exceptions::ErrorException("cannot allocate an image buffer of " + std::to_string(length) + " bytes",
                                             "Image::Init");
        }
    }
    width_ = width;
    height_ = height;
    pixelFormat_ = pixelFormat;
    // Clearing data_ makes GetBuffer return the owned buffer; moving into owned_ frees any earlier
    // one.
    data_ = nullptr;
    length_ = length;
    owned_ = std::move(buffer);
}

void Image::Init(uint64_t width, uint64_t height, const String& pixelFormat, const void* data, uint64_t length) {
    if (data == nullptr) {
        Allocate(width, height, pixelFormat, length, true);
        return;
    }
    width_ = width;
    height_ = height;
    pixelFormat_ = pixelFormat;
    data_ = data;
    length_ = length;
    // The caller's bytes are not copied, so they must outlive this image.
    owned_.reset();
}

void* Image::GetBuffer() const { return data_ != nullptr ? const_cast<void*>(data_) : owned_.get(); }

uint64_t Image::GetLength() const { return length_; }

uint64_t Image::GetWidth() const { return width_; }

uint64_t Image::GetHeight() const { return height_; }

String Image::GetPixelformat() const { return pixelFormat_; }

// Deletes the object itself, so it must come from new and not be touched afterwards.
void Image::Release() { delete this; }

}  // namespace TARVEX2
