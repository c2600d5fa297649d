// Chunk data of images: decoding it when an image is bound to a buffer, and carrying it
// over to the results of conversions.

#include <cstdint>
#include <memory>
#include <string>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include "camera/CameraConnector.h"
#include "feature/ChunkValue.h"
#include "feature/FeatureInternal.h"
#include "feature/FeatureListInternal.h"
#include "image/FreeformatHeader.h"
#include "image/ImageData.h"
#include "image/ImageInfoData.h"
#include "image/ImageInternal.h"
#include "tarvex2/tarvex2.h"
#include "vireon/FeatureListIterator.h"
#include "vireon/ZylException.h"

namespace {

// The camera's device as it is now; a camera that lost it (offline meanwhile) raises. Read without
// the state lock: binding a polled image waits for no lock held across consumer calls.
TARVEX2::Device* AttachedDevice(CameraConnector& camera) {
    TARVEX2::Device* const device = camera.attachedDevice;
    // A null device means the camera has none attached right now. The exception then leaves
    // ConnectChunks before any chunk is inserted.
    if (device == nullptr) {
        throw Vireon::NotConnectedException("No device connected!");
    }
    return device;
}

// True only when the remote map has a ChunkSelector node and its enumeration lists a
// FreeformatHeader2 entry. The presence test comes first, so GetRemoteNode is never asked for a
// selector the map lacks.
bool OffersMakerBlock(TARVEX2::Device& device, TARVEX2::NodeMap& remote) {
    return remote.GetNodePresent("ChunkSelector") &&
           device.GetRemoteNode("ChunkSelector")->GetEnumNodeList()->GetNodePresent("FreeformatHeader2");
}

// Matching is exact and case-sensitive. Any entry name other than the four listed gives 0, so a
// device entry unknown here still gets a GainRaw value instead of failing.
std::int32_t GainOfEntry(const FreeformatHeader& header, const std::string& entry) {
    if (entry == "All") {
        return header.gainAll;
    }
    if (entry == "Red") {
        return header.gainRed;
    }
    if (entry == "Blue") {
        return header.gainBlue;
    }
    if (entry == "Green") {
        return header.gainGreen;
    }
    return 0;
}

// Turns the maker's block into the chunk values of one image.
class MakerChunks {
public:
    // Holds only references, so the list, header and label must outlive the object. ConnectChunks
    // keeps this by creating it as a temporary and calling Insert within the same expression.
    MakerChunks(FeatureListInternal& chunks, const FreeformatHeader& header, const std::string& label)
        : chunks(chunks), header(header), label(label) {}

    // Inserts one integer chunk per header field in a fixed order. The emulated gain pair goes
    // between ExposureControl and BlackLevelRaw, and PixelFormat is added last as an enumeration.
    void Insert(CameraConnector& camera, TARVEX2::NodeMap& remote) {
        const FreeformatHeader& h = header;
        Integer("Master0", h.master0);
        Integer("Master1", h.master1);
        Integer("Format0", h.format0);
        Integer("Format1", h.format1);
        Integer("FormatConfig", h.formatConfig);
        Integer("BitMode", h.bitMode);
        // The chunk takes whichever exposure name the remote map uses, so the chunk and the device
        // feature share a name.
        Integer(remote.find("ExposureTimeAbs") != remote.end() ? "ExposureTimeAbs" : "ExposureTime", h.exposureTime);
        Integer("ExposureControl", h.exposureControl);
        const std::shared_ptr<FeatureListInternal> features = camera.GetFeatureList();
        // Both features must exist on the camera's feature list; if either is missing, no GainRaw
        // or GainSelector chunk is inserted.
        if (features->HasFeature("GainSelector") && features->HasFeature("GainRaw")) {
            EmulateGainSelector(*features, remote);
        }
        Integer("BlackLevelRaw", h.blackLevelRaw);
        Integer("DigitalIO", h.digitalIO);
        Integer("FlashDelay", h.flashDelay);
        Integer("Trigger", h.trigger);
        Integer("TriggerDelayRaw", h.triggerDelayRaw);
        Integer("TestImageSelector", h.testImageSelector);
        Integer("OffsetX", h.offsetX);
        Integer("OffsetY", h.offsetY);
        Integer("Width", h.width);
        Integer("Height", h.height);
        Integer("LineCounter", h.lineCounter);
        Integer("SubFrameLength", h.subFrameLength);
        Integer("FrameCounter", h.frameCounter);
        Integer("UserDefined", h.userDefined);
        Integer("Temperature", h.temperature);
        Integer("Sequencer", h.sequencer);
        Integer("DataFormat", h.dataFormat);
        Integer("TimeStampValue", h.timeStampValue);
        // The same dataFormat value serves as the enumeration's integer and, through
        // FreeformatPixelFormatName, as its text.
        chunks.InsertChunkEnumeration("PixelFormat", FreeformatPixelFormatName(h.dataFormat), h.dataFormat);
    }

private:
    void Integer(const char* name, std::int64_t value) { chunks.InsertChunkInteger(name, value); }

    // Stored copies of "GainRaw" and "GainSelector" linked as selector and selected
    // feature, with the block's gain for each selector entry: switching the chunk
    // list's "GainSelector" puts that entry's gain into its "GainRaw".
    void EmulateGainSelector(FeatureListInternal& features, TARVEX2::NodeMap& remote) {
        FeatureInternal raw;
        raw.Copy(remote.GetNode("GainRaw"), label);
        // GainRaw is inserted first so that chunks["GainRaw"] below refers to this stored copy,
        // which the selector then drives.
        chunks.InsertFeature("GainRaw", raw);

        FeatureInternal selector;
        selector.Copy(remote.GetNode("GainSelector"), label);
        selector.AddSelectedFeature("GainRaw", chunks["GainRaw"]);

        // The entries come from the camera's live GainSelector, so the stored selector offers
        // exactly the device's entries. For an entry named Red, the loop stores the block's
        // gainRed as that entry's GainRaw.
        const Vireon::Feature live(features["GainSelector"]);
        const Vireon::FeatureList& entries = live.GetEnumValueList();
        for (Vireon::FeatureListIterator it = entries.begin(); it != entries.end(); ++it) {
            const std::string name = it.GetName().c_str();
            const Vireon::Feature& entry = *it;
            FeatureInternal stored;
            stored.AddChunkEnumeration(name.c_str(), entry.GetString().c_str(), entry.GetInt());
            selector.AddEnumEntry(name, stored);

            // Widened before formatting: the smallest gain reads "-2147483648".
            const std::int64_t gain = GainOfEntry(header, name);
            // The same gain is stored as integer, double and text. For example, a gain of -5 gives
            // intValue -5, doubleValue -5.0 and text "-5".
            ChunkValue value;
            value.intValue = gain;
            value.doubleValue = static_cast<double>(gain);
            value.text = std::to_string(gain).c_str();
            selector.SetSelectedValue(name.c_str(), "GainRaw", value);
        }
        // The selector is inserted only after every entry and selected value has been added to it.
        chunks.InsertFeature("GainSelector", selector);
    }

    FeatureListInternal& chunks;
    const FreeformatHeader& header;
    const std::string& label;
};

}  // namespace

void ImageInternal::ConnectChunks(const std::shared_ptr<CameraConnector>& camera, TARVEX2::Buffer* buffer) {
    // Works on this image's own record.
    ConnectChunks(*imageData, camera, buffer);
}

void ImageInternal::ConnectChunks(ImageData& data, const std::shared_ptr<CameraConnector>& camera,
                                  TARVEX2::Buffer* buffer) {
    // A null buffer and a buffer without chunk data both leave the chunk list untouched.
    if (buffer == nullptr || !buffer->GetContainsChunk()) {
        return;
    }
    // Raises NotConnectedException when the camera has no device, even though the buffer carries
    // chunks.
    TARVEX2::Device* device = AttachedDevice(*camera);
    TARVEX2::NodeMap* remote = device->GetRemoteNodeList();
    if (!OffersMakerBlock(*device, *remote)) {
        // Devices without the maker block get the buffer's standard chunk nodes copied, tagged
        // with the camera label.
        data.chunkList->CopyFeatures(buffer->GetChunkNodeList(), data.cameraLabel);
        return;
    }
    // The block must lie inside the first memory block; a shorter one counts as a wrong mark.
    const std::optional<FreeformatHeader> header = DecodeFreeformatHeader(buffer->GetMemPtr(0), buffer->GetMemSize(0));
    // A block that does not decode inserts no chunks and raises nothing.
    if (header) {
        MakerChunks(*data.chunkList, *header, data.cameraLabel).Insert(*camera, *remote);
    }
}

void ImageInternal::CopyMetadata(const ImageData& source, const ImageInfoData* info, ProcessorImage converted) {
    ImageData& data = *imageData;
    // When source is this image's own record, the label and chunk list are left as they are; all
    // other fields are reassigned anyway.
    const bool own = &source == &data;
    if (!own) {
        data.cameraLabel = source.cameraLabel;
    }
    data.bufferId = source.bufferId;
    data.timestamp = source.timestamp;
    data.imageIndex = source.imageIndex;
    data.isLastImage = source.isLastImage;
    // This image takes ownership of converted. A null image leaves convertedImage empty, so
    // sourceObject becomes null as well.
    data.convertedImage = converted ? std::make_shared<CTarvex2Image>(std::move(converted)) : nullptr;
    TARVEX2::Image* image = data.convertedImage ? data.convertedImage->Get() : nullptr;
    data.sourceObject = image;
    // Trace lines print sourceObject followed by this tag, as ConvertImage does.
    data.sourceTag = "(image) ";
    if (source.chunkList && !own) {
        data.chunkList->CopyList(source.chunkList);
    }
    // Info is copied first so that the converted image's own format and length can override it
    // below.
    if (info != nullptr) {
        *infoData = *info;
    }
    // A converted image is one contiguous block: a single segment at offset 0 and index 0 that is
    // as large as the image, so IsSegmentShared reports false.
    if (image != nullptr) {
        infoData->pixelFormat = image->GetPixelformat().c_str();
        infoData->size = image->GetLength();
        infoData->segmentSize = infoData->size;
        infoData->segmentOffset = 0;
        infoData->segmentIndex = 0;
    }
}
