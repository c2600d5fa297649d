#pragma once

// Private record of an Image: the stream buffer or converted data it lies in, its
// identity within the buffer, the camera label and the chunk list.

#include <cstdint>
#include <memory>
#include <string>

#include "vireon/ZylStringList.h"

class BufferConnector;
class CTarvex2Image;
class CTarvex2Loader;
class FeatureListInternal;

class ImageData {
public:
    ImageData();
    ImageData(const ImageData& other);
    ImageData& operator=(const ImageData& other);

    virtual ~ImageData();
    // Pixel data of this image, or null.
    virtual void* GetImageData() const;

    // Takes a buffer connector together with its hold; releases the previous one.
    void AttachBuffer(const std::shared_ptr<BufferConnector>& buffer);
    // Gives back this image's hold on its buffer, which returns the buffer to the
    // stream when it was the last.
    void DetachBuffer();

    std::shared_ptr<BufferConnector> bufferConnector;
    std::shared_ptr<CTarvex2Loader> loader;
    std::shared_ptr<CTarvex2Image> convertedImage;
    Vireon::ZylStringList pixelFormatCache;
    std::shared_ptr<FeatureListInternal> chunkList;
    std::string cameraLabel;
    std::uint64_t bufferId = 0;
    std::uint64_t imageIndex = 0;
    std::uint64_t timestamp = 0;
    bool isLastImage = true;
    std::string sourceTag = "(empty) ";
    const void* sourceObject = nullptr;
};
