#pragma once

// The engine's side of Image: binds an image to one image of a stream buffer.

#include <cstdint>
#include <memory>

#include "vireon/Image.h"

namespace TARVEX2 {
class Buffer;
}

class BufferConnector;
class CameraConnector;
class ImageInfoData;

class ImageInternal : public Vireon::Image {
public:
    ImageInternal() = default;

    // Binds this image to image `index` of `count` in the buffer. Never raises: a
    // failure is traced and leaves what was set before it.
    virtual void Connect(const std::shared_ptr<CameraConnector>& camera,
                         const std::shared_ptr<BufferConnector>& buffer, std::uint32_t index,
                         std::uint32_t count);
    // Chunk data of the buffer (filled in with chunk support).
    virtual void ConnectChunks(const std::shared_ptr<CameraConnector>& camera, TARVEX2::Buffer* buffer);

    ImageData& Data() { return *imageData; }
    ImageInfoData& InfoData() { return *infoData; }
};
