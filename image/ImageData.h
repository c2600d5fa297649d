#pragma once

// Private record of an Image: the stream buffer or converted data it lies in, its
// identity within the buffer, the camera label and the chunk list; and the steps of
// conversion and saving that work on that data.

#include <cstdint>
#include <memory>
#include <string>

#include "image/CTarvex2Image.h"
#include "vireon/ZylStringList.h"

namespace Vireon {
class ConverterSettings;
}

class BufferConnector;
class CTarvex2Loader;
class FeatureListInternal;
class ImageInfoData;

class ImageData {
public:
    // Pixel bytes that can be read: where they start and how many lie inside the memory
    // that holds them.
    struct PixelSpan {
        const void* data = nullptr;
        std::uint64_t length = 0;
    };

    ImageData();
    ImageData(const ImageData& other);
    ImageData& operator=(const ImageData& other);

    virtual ~ImageData();
    // Pixel data of this image, or null.
    virtual void* GetImageData() const;
    // The image's bytes, cut at the end of the buffer memory (or converted data) they lie in.
    virtual PixelSpan ReachablePixels() const;
    // Write one file each; false when it could not be written completely.
    virtual bool SaveBmp(const std::string& path, const ImageInfoData& info) const;
    virtual bool SaveJpeg(const std::string& path, const ImageInfoData& info) const;
    // The path with the extension appended unless it already ends with it (ASCII case ignored).
    virtual std::string CheckExtension(const std::string& path, const std::string& extension) const;
    // A new image converted by the device loader's processor; to the own format, a deep copy.
    // Null when there is nothing to convert; raises what the processor raises.
    virtual ProcessorImage Convert(const std::string& pixelFormat, const ImageInfoData& info) const;
    // A new image converted with the settings; null when they could not convert it. Without a
    // target format, the deep copy.
    virtual ProcessorImage Convert(const Vireon::ConverterSettings& settings, const ImageInfoData& info) const;

    // Takes a buffer connector together with its hold; releases the previous one.
    void AttachBuffer(const std::shared_ptr<BufferConnector>& buffer);
    // Gives back this image's hold on its buffer, which returns the buffer to the
    // stream when it was the last.
    void DetachBuffer();

    std::shared_ptr<BufferConnector> bufferConnector;
    std::shared_ptr<CTarvex2Loader> loader;
    std::shared_ptr<CTarvex2Image> convertedImage;
    // The formats this image converts to, made when first asked for (most images never are).
    std::unique_ptr<Vireon::ZylStringList> pixelFormatCache;
    std::shared_ptr<FeatureListInternal> chunkList;
    std::string cameraLabel;
    std::uint64_t bufferId = 0;
    std::uint64_t imageIndex = 0;
    std::uint64_t timestamp = 0;
    bool isLastImage = true;
    std::string sourceTag = "(empty) ";
    const void* sourceObject = nullptr;
};
