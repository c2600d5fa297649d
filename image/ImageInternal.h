#pragma once

// The connector's side of Image: binds an image to one image of a stream buffer, fills its
// chunk list, and makes it the result of a conversion.

#include <cstdint>
#include <memory>

#include "image/CTarvex2Image.h"
#include "vireon/Image.h"

namespace TARVEX2 {
class Buffer;
}

class BufferConnector;
class CameraConnector;
class ImageData;
class ImageInfoData;

class ImageInternal : public Vireon::Image {
public:
    ImageInternal() = default;

    // Binds this image to image `index` of `count` in the buffer. Never raises: a
    // failure is traced and leaves what was set before it.
    virtual void Connect(const std::shared_ptr<CameraConnector>& camera,
                         const std::shared_ptr<BufferConnector>& buffer, std::uint32_t index,
                         std::uint32_t count);
    // The same for any image: the connector binds the Image it returns by value in place, so that
    // no second image is made and copied per frame.
    static void Bind(Vireon::Image& image, const std::shared_ptr<CameraConnector>& camera,
                     const std::shared_ptr<BufferConnector>& buffer, std::uint32_t index, std::uint32_t count);
    // Fills the chunk list from the buffer's chunk data: the maker's block when the camera
    // offers it, else the buffer's chunk features. Raises when the camera has no device.
    virtual void ConnectChunks(const std::shared_ptr<CameraConnector>& camera, TARVEX2::Buffer* buffer);
    static void ConnectChunks(ImageData& data, const std::shared_ptr<CameraConnector>& camera,
                              TARVEX2::Buffer* buffer);
    // Makes this image the result of converting `source`: its identity, metadata and a
    // copy of its chunk list, with `converted` (when any) as the pixel data.
    virtual void CopyMetadata(const ImageData& source, const ImageInfoData* info, ProcessorImage converted);

    ImageData& Data() { return *imageData; }
    ImageInfoData& InfoData() { return *infoData; }
    // The records of any image (pointers to the inherited members reach them in a plain Image).
    static ImageData& Data(Vireon::Image& image) { return *(image.*(&ImageInternal::imageData)); }
    static ImageInfoData& InfoData(Vireon::Image& image) { return *(image.*(&ImageInternal::infoData)); }
};
