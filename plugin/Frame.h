#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <solvane/data/Image.h>
#include <solvane/memory/MemoryBlock.h>
#include <solvane/process/Event.h>
#include <solvane/skill/DataPoint.h>
#include <solvane/skill/EnableSharedFromThis.h>

#include "vireon/ZylImageCallback.h"

#include "plugin/PixelFormats.h"
#include "plugin/PublishedState.h"
#include "plugin/ReadState.h"

namespace solvane::plugins::kestrovan {

class Camera;

// The Camera's synthetic "Frame" child: the camera's image callback, publishing every image
// as a platform image with its metadata. Images, and the errors of images that cannot be
// published, arrive on vireon_core's image-callback thread; the worker publishes its errors after
// it has unregistered the callback, so the two never overlap.
class Frame final : public solvane::skill::DataPoint,
                    public solvane::skill::EnableSharedFromThis<Frame>,
                    public Vireon::ZylImageCallback {
public:
    struct FrameMetaDataState {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        std::string pixelFormat;
        std::uint64_t timestamp = 0;
    };

    explicit Frame(Camera& camera);
    ~Frame() override;

    bool forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) override;
    bool forEachEvent(const solvane::model::ForEachEventFunction& visitor) override;
    std::optional<solvane::data::ReadHandle> makeReadHandle(const solvane::model::Attribute& attribute) override;
    void realize() override;
    solvane::data::DataType dataType() const override;
    solvane::data::Directions directions() const override;

    // vireon_core's image-callback thread.
    void ImageCallback(const Vireon::Image& image) override;

    // Worker thread, and the image-callback thread for an image that it cannot publish: clears the
    // metadata and publishes the text as the Frame's error.
    void publishError(TimePoint time, std::string_view text);
    // Worker thread, at a connect before the image callback is registered: no image yet and no
    // error of the last disconnect.
    void publishConnected(TimePoint time);

    void updateMetaData(TimePoint time, std::uint64_t width, std::uint64_t height, std::string_view pixelFormat,
                        std::uint64_t timestamp);

    // The committed records, for tests and diagnostics.
    std::shared_ptr<const FrameMetaDataState> metaData() const;
    const ReadState<solvane::data::Image>& readState() const noexcept { return readState_; }

private:
    // A camera pixel format that resolved to a platform name and layout. Cameras rarely change
    // their format, so the image callback resolves a format again only when it differs.
    struct ResolvedFormat {
        std::string cameraFormat;
        std::string_view name;  // in the static pixel-format table
        ImageLayout layout{};
    };

    void publishImageError(std::string_view text);
    const ResolvedFormat* resolveFormat(const Vireon::ZylString& cameraFormat);

    ReadState<solvane::data::Image> readState_;
    solvane::process::Event frameReady_;
    std::weak_ptr<Camera> camera_;  // the platform may destroy the Camera first
    solvane::memory::MemoryBlock metaData_;
    std::optional<ResolvedFormat> lastFormat_;  // image-callback thread only
};

}  // namespace solvane::plugins::kestrovan
