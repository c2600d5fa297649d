#pragma once

// Ownership of the consumer library's images: they are given back with Release, never deleted.

#include <memory>

#include "tarvex2/ImageProcessor.h"

struct ReleaseProcessorImage {
    void operator()(TARVEX2::Image* image) const {
        if (image != nullptr) {
            image->Release();
        }
    }
};

// An image made by an image processor, released when the handle goes.
using ProcessorImage = std::unique_ptr<TARVEX2::Image, ReleaseProcessorImage>;

// The converted pixel data that every copy of a converted Image shares.
class CTarvex2Image {
public:
    explicit CTarvex2Image(ProcessorImage image) : image(std::move(image)) {}
    CTarvex2Image(const CTarvex2Image&) = delete;
    CTarvex2Image& operator=(const CTarvex2Image&) = delete;
    virtual ~CTarvex2Image() = default;

    TARVEX2::Image* Get() const { return image.get(); }

private:
    ProcessorImage image;
};
