/*
 * Image is a handle over a heap ImageData and an info record. ImageData refers to a stream buffer
 * through a BufferConnector, holding it on attach and unholding it on detach, or to a shared
 * converted image, and keeps the chunk list and per-image metadata. Each ImageData also takes a
 * connection to TARVEX2Interface, which its destructor gives back. ImageInternal::Bind fills an
 * image from a camera buffer; the getters trace and return the stored values. Copies attach the
 * same buffer with a further hold and share the converted image and chunk list.
 */
#include "vireon/Image.h"

#include <cstring>
#include <string>

#include "camera/BufferBaseShared.h"
#include "camera/BufferConnector.h"
#include "camera/CameraConnector.h"
#include "image/ImageInternal.h"
#include "camera/TraceLine.h"
#include "discovery/TARVEX2Interface.h"
#include "feature/FeatureListInternal.h"
#include "image/ImageData.h"
#include "image/ImageInfoData.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

// ---------------------------------------------------------------- ImageData

ImageData::ImageData()
    : loader(TARVEX2Interface::GetInstance().Connect()), chunkList(std::make_shared<FeatureListInternal>()) {}

// Connects a loader of its own and then copies everything else. The loader is never copied, so
// each ImageData disconnects exactly once.
ImageData::ImageData(const ImageData& other) : loader(TARVEX2Interface::GetInstance().Connect()) {
    *this = other;
}

ImageData& ImageData::operator=(const ImageData& other) {
    if (this == &other) {
        return *this;
    }
    // The new buffer is held before the old one is unheld, so assigning an image on the same
    // buffer never lets the hold count reach zero in between.
    AttachBuffer(other.bufferConnector);
    convertedImage = other.convertedImage;
    chunkList = other.chunkList;
    cameraLabel = other.cameraLabel;
    bufferId = other.bufferId;
    timestamp = other.timestamp;
    sourceTag = other.sourceTag;
    sourceObject = other.sourceObject;
    isLastImage = other.isLastImage;
    imageIndex = other.imageIndex;
    return *this;
}

ImageData::~ImageData() {
    // The buffer is unheld before the interface connection is given back.
    DetachBuffer();
    if (loader) {
        loader.reset();
        TARVEX2Interface::GetInstance().Disconnect();
    }
}

void ImageData::AttachBuffer(const std::shared_ptr<BufferConnector>& buffer) {
    if (buffer) {
        buffer->Hold();
    }
    DetachBuffer();
    bufferConnector = buffer;
}

void ImageData::DetachBuffer() {
    if (bufferConnector) {
        bufferConnector->Unhold();
        bufferConnector.reset();
    }
}

// A buffer is preferred over a converted image; imageIndex selects the part within the buffer.
void* ImageData::GetImageData() const {
    if (bufferConnector && bufferConnector->buffer != nullptr) {
        return bufferConnector->buffer->GetImageData(static_cast<std::uint32_t>(imageIndex));
    }
    if (convertedImage && convertedImage->Get() != nullptr) {
        return convertedImage->Get()->GetBuffer();
    }
    return nullptr;
}

// ---------------------------------------------------------------- ImageInfoData::Update

namespace {

// Only the consumer library's IException is swallowed; any other exception passes on.
template <class Read>
void Guarded(Read&& read) {
    try {
        read();
    } catch (const TARVEX2::Exceptions::IException&) {
        // The field keeps its previous value.
    }
}

}  // namespace

// Each field is read on its own, so one failing getter leaves that field as it was and does not
// stop the others.
void ImageInfoData::Update(TARVEX2::Buffer* buffer, std::uint32_t i) {
    Guarded([&] { height = buffer->GetHeight(i); });
    Guarded([&] { yOffset = buffer->GetYOffset(i); });
    Guarded([&] { yPadding = buffer->GetYPadding(i); });
    Guarded([&] { width = buffer->GetWidth(i); });
    Guarded([&] { xOffset = buffer->GetXOffset(i); });
    Guarded([&] { xPadding = buffer->GetXPadding(i); });
    Guarded([&] { pixelFormat = buffer->GetPixelFormat(i).c_str(); });
    Guarded([&] { size = buffer->GetImageLength(i); });
    // Group, source and region ids are read only for GenDC payloads; otherwise they are reset so
    // that values from an earlier buffer do not remain.
    if (std::strcmp(buffer->GetPayloadType().c_str(), "GenDC") == 0) {
        Guarded([&] { groupId = buffer->GetGroupID(i); });
        Guarded([&] { sourceId = buffer->GetSourceID(i); });
        Guarded([&] { regionId = buffer->GetRegionID(i); });
    } else {
        groupId = 0;
        sourceId = 0;
        regionId = 0;
    }
    Guarded([&] { segmentOffset = buffer->GetImageOffset(i); });
    Guarded([&] { segmentIndex = static_cast<std::uint32_t>(buffer->GetSegmentIndex(i)); });
    // Uses the segmentIndex read just before, so this read must stay after it.
    Guarded([&] { segmentSize = buffer->GetMemSize(segmentIndex); });
    Guarded([&] {
        compression = std::strcmp(buffer->GetImageType(i).c_str(), "Jpeg") == 0 ? Vireon::ZylImageCompressionJpeg
                                                                             : Vireon::ZylImageCompressionNone;
    });
}

// ---------------------------------------------------------------- ImageInternal

void ImageInternal::Connect(const std::shared_ptr<CameraConnector>& camera,
                            const std::shared_ptr<BufferConnector>& buffer, std::uint32_t index,
                            std::uint32_t count) {
    Bind(*this, camera, buffer, index, count);
}

void ImageInternal::Bind(Vireon::Image& image, const std::shared_ptr<CameraConnector>& camera,
                         const std::shared_ptr<BufferConnector>& buffer, std::uint32_t index, std::uint32_t count) {
    ImageData& data = Data(image);
    try {
        data.AttachBuffer(buffer);
        data.cameraLabel = camera->Label();
        data.imageIndex = index;
        // With count 3, only index 2 is last; with count 0, every index is.
        data.isLastImage = index + 1 >= count;
        data.sourceObject = buffer->buffer;
        data.sourceTag = "(buffer) ";
        // Fields set before an exception stay set; the exception is caught below and traced at
        // level 4.
        TARVEX2::Buffer* source = buffer->buffer;
        if (source != nullptr) {
            InfoData(image).Update(source, index);
            Guarded([&] { data.bufferId = source->GetFrameID(); });
            Guarded([&] { data.timestamp = source->GetTimestamp(); });
            ConnectChunks(data, camera, source);
        }
    } catch (...) {
        VIREON_TRACE(4, data.cameraLabel, "ImageInternal::Connect", &image,
                     "connect image for device '" + data.cameraLabel + "' not possible.");
    }
}

// ---------------------------------------------------------------- Image

namespace Vireon {

namespace {

const char* const kNotConnected = "Image is not connected to data.";

}  // namespace

Image::Image() : ImageInfo(), imageData(new ImageData()) {
    VIREON_TRACE(1, imageData->cameraLabel, "Vireon::Image::Image", this, "Called");
}

// Starts from a fresh ImageData and copies into it, so the copy takes its own loader connection
// and a further hold on the buffer.
Image::Image(const Image& other) : ImageInfo(), imageData(new ImageData()) {
    VIREON_TRACE(1, imageData->cameraLabel, "Vireon::Image::Image", this, "Called");
    *infoData = *other.infoData;
    *imageData = *other.imageData;
}

const Image& Image::operator=(const Image& other) {
    if (this == &other) {
        return *this;
    }
    VIREON_TRACE(1, imageData->cameraLabel, "Vireon::Image::operator =", this, "Called");
    // The copy is made before the old data is deleted, so a throwing copy leaves this image
    // unchanged.
    ImageData* copy = new ImageData(*other.imageData);
    delete imageData;
    imageData = copy;
    *infoData = *other.infoData;
    return *this;
}

Image::~Image() {
    VIREON_TRACE(1, imageData->cameraLabel, "Vireon::Image::~Image", this, "Called");
    delete imageData;
}

bool Image::IsEmpty() const {
    VIREON_TRACE(1, imageData->cameraLabel, "Vireon::Image::IsEmpty", this, "Called");
    // A converted image always counts as non-empty, whether or not there is a buffer.
    if (imageData->convertedImage) {
        return false;
    }
    if (!imageData->bufferConnector) {
        return true;
    }
    // A user buffer's image is empty once its description let go of this stream buffer
    // (memory registered anew or unregistered), even when a newer one was made since.
    const std::shared_ptr<BufferBaseShared>& userState = imageData->bufferConnector->userState;
    // Without user state, a held stream buffer counts as non-empty.
    return userState && !userState->IsCurrent(imageData->bufferConnector.get());
}

namespace {

template <class T>
T TracedGetter(const Image& image, const ImageData& data, const char* method, T value, bool empty) {
    if (empty) {
        VIREON_TRACE(3, data.cameraLabel, method, &image, data.sourceTag + kNotConnected);
    } else {
        VIREON_TRACE(2, data.cameraLabel, method, &image,
                     TracePointer(data.sourceObject) + data.sourceTag + "returns " + std::to_string(value));
    }
    return value;
}

}  // namespace

bool Image::IsLastImage() const {
    return TracedGetter(*this, *imageData, "Vireon::Image::IsLastImage", imageData->isLastImage, IsEmpty());
}

std::uint64_t Image::GetImageIndex() const {
    return TracedGetter(*this, *imageData, "Vireon::Image::GetImageIndex", imageData->imageIndex, IsEmpty());
}

std::uint64_t Image::GetBufferID() const {
    return TracedGetter(*this, *imageData, "Vireon::Image::GetBufferID", imageData->bufferId, IsEmpty());
}

std::uint64_t Image::GetTimestamp() const {
    return TracedGetter(*this, *imageData, "Vireon::Image::GetTimestamp", imageData->timestamp, IsEmpty());
}

void* Image::GetImageData() const {
    // An empty image gives null without touching the buffer.
    if (IsEmpty()) {
        VIREON_TRACE(3, imageData->cameraLabel, "Vireon::Image::GetImageData", this,
                     imageData->sourceTag + kNotConnected);
        return nullptr;
    }
    try {
        void* data = imageData->GetImageData();
        VIREON_TRACE(2, imageData->cameraLabel, "Vireon::Image::GetImageData", this,
                     TracePointer(imageData->sourceObject) + imageData->sourceTag + "returns " + TracePointer(data));
        return data;
    } catch (const TARVEX2::Exceptions::IException&) {
        VIREON_TRACE(3, imageData->cameraLabel, "Vireon::Image::GetImageData", this,
                     TracePointer(imageData->sourceObject) + imageData->sourceTag + "TARVEX Exception caught.");
        return nullptr;
    }
}

// The list is shared by every copy of this image, so changes through it show in all of them.
FeatureList& Image::GetChunkList() const { return *imageData->chunkList; }

BufferBase* Image::_GetUserBuffer() const {
    if (!imageData->bufferConnector) {
        return nullptr;
    }
    std::shared_ptr<BufferBaseShared> userState = imageData->bufferConnector->userState;
    // Null for an image without a buffer or without user state.
    return userState ? userState->Owner() : nullptr;
}

}  // namespace Vireon
