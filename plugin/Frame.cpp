/*
 * Turns each image from the camera library's callback into a published platform image, plus a
 * separate metadata record of width, height, pixel-format name and camera timestamp. The callback
 * resolves the camera's pixel format to a platform name and layout and caches that result. It then
 * checks the reported size against the layout and copies the pixels. The metadata is committed
 * before the image update, which also signals the frame-ready event. Errors from the worker or
 * from an unusable image reset the metadata to zeros and publish text in place of the image.
 */
#include "plugin/Frame.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include <solvane/memory/MemoryResources.h>
#include <solvane/memory/TypeHandler.h>
#include <solvane/memory/WriteSentinel.h>

#include "vireon/Image.h"
#include "vireon/ZylString.h"

#include "plugin/Camera.h"
#include "plugin/CheckedSize.h"
#include "plugin/PixelFormats.h"
#include "plugin/Registration.h"

namespace solvane::plugins::kestrovan {
namespace {

using solvane::data::Image;
using solvane::model::Attribute;

constexpr std::string_view kSizeMismatch = "internal error: image size mismatch";

const solvane::memory::TypeHandler& metaDataHandler() {
    // One handler is shared by every Frame's metadata block; the static is created on first use.
    static const solvane::memory::TypedHandler<Frame::FrameMetaDataState> handler;
    return handler;
}

// The bytes a platform image of this layout holds, if that fits in 64 bits.
std::optional<std::uint64_t> platformImageBytes(std::uint64_t width, std::uint64_t height,
                                                Image::ColorSpace colorSpace, Image::ColorDepth colorDepth) {
    // If bytesPerPixel is 3, then 1920 x 1080 gives 6220800. A product that passes 64 bits yields
    // none instead of wrapping.
    return checkedProduct(width, height, Image::bytesPerPixel(colorSpace, colorDepth));
}

}  // namespace

Frame::Frame(Camera& camera) : readState_(), frameReady_(solvane::data::Direction::kRead), camera_(camera.weakFromThis()) {}

Frame::~Frame() = default;

bool Frame::forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) {
    // The walk short-circuits: the first visitor call that returns true stops it and is reported.
    // The Camera's child attributes are visited last.
    return visitor(kWidthAttribute) || visitor(kHeightAttribute) || visitor(kPixelFormatAttribute) ||
           visitor(Attribute::kSourceTime) || visitor(kImageValueAttribute) || readState_.forEachAttribute(visitor) ||
           Camera::forEachChildAttribute(visitor);
}

bool Frame::forEachEvent(const solvane::model::ForEachEventFunction& visitor) {
    const std::shared_ptr<Frame> self = sharedFromThis();
    // The event is handed out as an aliasing shared_ptr into this Frame, so whoever holds the
    // event keeps the whole Frame alive.
    return readState_.forEachEvent(visitor, self) ||
           visitor(kFrameReadyEvent, std::shared_ptr<solvane::process::Event>(self, &frameReady_));
}

std::optional<solvane::data::ReadHandle> Frame::makeReadHandle(const Attribute& attribute) {
    using solvane::data::ReadHandle;
    if (attribute == kWidthAttribute) {
        return ReadHandle::field(metaData_, &FrameMetaDataState::width);
    }
    if (attribute == kHeightAttribute) {
        return ReadHandle::field(metaData_, &FrameMetaDataState::height);
    }
    if (attribute == kPixelFormatAttribute) {
        return ReadHandle::field(metaData_, &FrameMetaDataState::pixelFormat);
    }
    if (attribute == Attribute::kSourceTime) {
        return ReadHandle::field(metaData_, &FrameMetaDataState::timestamp);
    }
    if (attribute == kImageValueAttribute) {
        return readState_.makeValueReadHandle();
    }
    if (std::optional<ReadHandle> handle = readState_.makeReadHandle(attribute)) {
        return handle;
    }
    // Attributes that match none of the Frame's own fields go to the Camera through the weak
    // pointer, since the Camera may already be destroyed.
    return Camera::makeChildReadHandle(camera_, attribute);
}

void Frame::realize() {
    // Created here because updateMetaData and metaData() both work on this block.
    metaData_ = solvane::memory::MemoryBlock(solvane::memory::memoryResources::data(), metaDataHandler());
    readState_.realize();
}

solvane::data::DataType Frame::dataType() const { return kImageValueAttribute.dataType(); }

solvane::data::Directions Frame::directions() const { return solvane::data::Direction::kRead; }

const Frame::ResolvedFormat* Frame::resolveFormat(const Vireon::ZylString& cameraFormat) {
    // Compares the stored text with the new format's C string; a match skips both table lookups.
    if (lastFormat_ && lastFormat_->cameraFormat == cameraFormat.c_str()) {
        return &*lastFormat_;
    }
    // Cleared first, so a failed lookup leaves no stale format cached and the next image tries the
    // lookup again.
    lastFormat_.reset();
    const Lookup<std::string_view> name = pixelFormatFromCamera(cameraFormat);
    if (!name) {
        publishImageError(name.error());
        return nullptr;
    }
    const Lookup<ImageLayout> layout = imageLayoutFromPixelFormat(name.value());
    if (!layout) {
        publishImageError(layout.error());
        return nullptr;
    }
    // The name is a view into the static table, so it stays valid as long as it is cached.
    lastFormat_.emplace(ResolvedFormat{cameraFormat.c_str(), name.value(), layout.value()});
    return &*lastFormat_;
}

void Frame::ImageCallback(const Vireon::Image& image) {
    const ResolvedFormat* format = resolveFormat(image.GetPixelFormat());
    if (format == nullptr) {
        return;
    }
    const auto colorSpace = static_cast<Image::ColorSpace>(format->layout.colorSpace);
    const auto colorDepth = static_cast<Image::ColorDepth>(format->layout.colorDepth);
    const std::uint64_t width = image.GetWidth();
    const std::uint64_t height = image.GetHeight();
    const std::uint64_t size = image.GetSize();
    const void* data = image.GetImageData();

    // Checked before allocating: camera data must not make the plug-in allocate what it will not
    // fill, nor copy from a buffer that is not there.
    const std::optional<std::uint64_t> expected = platformImageBytes(width, height, colorSpace, colorDepth);
    // For example, 640 x 480 at 2 bytes per pixel expects 614400. Any other reported size, or null
    // data with a nonzero size, publishes the mismatch error and drops the image.
    if (!expected || *expected != size || (size != 0 && data == nullptr)) {
        return publishImageError(kSizeMismatch);
    }
    std::optional<Image::ForOverwrite> created;
    try {
        created.emplace(Image::makeForOverwrite(width, height, colorSpace, colorDepth));
    } catch (const std::invalid_argument& error) {
        return publishImageError(error.what());
    }
    // Guards the memcpy below: the copy length is the camera's size, so the destination must be
    // exactly that large.
    if (created->pixels.size() != size) {
        return publishImageError(kSizeMismatch);
    }
    std::memcpy(created->pixels.data(), data, size);

    const TimePoint now = std::chrono::system_clock::now();
    updateMetaData(now, width, height, format->name, image.GetTimestamp());
    // Passing frameReady_ here signals it together with the image update.
    solvane::process::Event* const extra[] = {&frameReady_};
    readState_.update(now, std::move(created->image), extra);
}

void Frame::publishError(TimePoint time, std::string_view text) {
    // Zero sizes and an empty format name show that no image is current.
    updateMetaData(time, 0, 0, {}, 0);
    readState_.update(time, ErrorText{text});
}

void Frame::publishConnected(TimePoint time) {
    updateMetaData(time, 0, 0, {}, 0);
    // Replaces the last disconnect's error with an awaiting state that lasts until the first image
    // arrives.
    readState_.updateAwaitingValue(time);
}

void Frame::updateMetaData(TimePoint time, std::uint64_t width, std::uint64_t height, std::string_view pixelFormat,
                           std::uint64_t timestamp) {
    // The new record is built inside the sentinel and becomes visible only at commit.
    solvane::memory::WriteSentinel sentinel(metaData_);
    FrameMetaDataState& next = sentinel.placementAs<FrameMetaDataState>();
    next.width = width;
    next.height = height;
    next.pixelFormat.assign(pixelFormat);
    next.timestamp = timestamp;
    sentinel.commit(time);
}

std::shared_ptr<const Frame::FrameMetaDataState> Frame::metaData() const {
    return metaData_.readAs<FrameMetaDataState>();
}

void Frame::publishImageError(std::string_view text) { publishError(std::chrono::system_clock::now(), text); }

}  // namespace solvane::plugins::kestrovan
