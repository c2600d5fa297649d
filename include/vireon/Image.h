#pragma once

#include <cstdint>

#include "vireon/ImageInfo.h"
#include "vireon/VireonExport.h"

class ImageData;

namespace Vireon {

class BufferBase;
class ConverterSettings;
class FeatureList;
class ZylString;
class ZylStringList;

/// One image of a stream buffer (CamBase::GetImage, ZylImageCallback), or the result of a conversion.
/// Copies share the stream buffer, the converted pixels and the chunk list; the buffer goes back to the
/// stream when the last image on it is gone, so keep images only as long as needed.
///
/// Threads: one Image object must not be used from two threads at once; copies of one image may live
/// on different threads. Conversions through the library's shared image processor take turns.
class VIREON_API Image : public ImageInfo {
public:
    /// An empty image.
    Image();
    /// Shares the other's buffer, pixels and chunk list.
    Image(const Image& other);
    /// Shares the other's buffer, pixels and chunk list; releases this image's former share.
    const Image& operator=(const Image& other);

    /// Releases the image's share; the last image on a stream buffer hands it back. Never raises.
    ~Image() override;
    /// Whether the image holds no data (a poll that timed out, a failed conversion, an image on a user
    /// buffer whose memory was registered anew or unregistered). Check it before using GetImageData:
    /// an image that turned empty keeps its metadata, GetSize() included.
    virtual bool IsEmpty() const;
    /// Whether this is the last image of its stream buffer.
    virtual bool IsLastImage() const;
    /// The pixel formats this image converts to; a failure to ask leaves the list short (traced).
    virtual const ZylStringList& GetAvailablePixelFormats() const;
    /// Whether the image converts to this pixel format.
    virtual bool IsPixelFormatAvailable(const ZylString& pixelFormat) const;
    /// Index of this image within its stream buffer.
    virtual std::uint64_t GetImageIndex() const;
    /// The frame id of the stream buffer.
    virtual std::uint64_t GetBufferID() const;
    /// The time stamp of the stream buffer, in ticks of the camera's clock: GigE Vision cameras give
    /// the ticks per second in the feature "GevTimestampTickFrequency", USB3 Vision cameras count
    /// nanoseconds, and so do the simulated cameras (of both kinds), from the moment the simulated
    /// world made the device.
    virtual std::uint64_t GetTimestamp() const;
    /// The image's data (GetSize() bytes; a JPEG file's bytes when compressed); null for an empty
    /// image, whose GetSize() may still give the size it had: check IsEmpty first. Valid while this
    /// image or a copy lives.
    virtual void* GetImageData() const;
    /// The image's chunk data as stored features (they answer without the camera); empty when the
    /// buffer carried none. Valid while an image sharing it lives.
    virtual FeatureList& GetChunkList() const;
    /// A deep copy with its own pixels and metadata, not tied to the stream buffer; an empty image for
    /// an empty source. A JPEG-compressed image is copied too: its payload unchanged (GetSize() bytes,
    /// compression kept), which Save writes as the source's .jpg. Raises NoImageBufferException "Copy
    /// image not possible! Note: Copy works only with uncompressed images." when it cannot copy (for
    /// instance without the image processor), whatever the compression.
    virtual Image Copy() const;
    /// Saves the image: the JPEG payload as it is when the data is compressed, under the path with
    /// ".jpg" appended; otherwise as a BMP file (converted to Mono8 or BGR8) under the path with ".bmp"
    /// appended. Nothing is appended when the path already ends with that extension, ignoring case
    /// ("shot.JPG" stays). An empty image is not saved (traced). Raises
    /// FileAccessException when the conversion fails or the file cannot be written, and, writing
    /// nothing, for a path without a file name (empty, ending in "/", or whose last part is "." or
    /// "..", a folder). Every failure raises "Save not possible!"; so does an uncompressed image whose
    /// format the image processor cannot convert to Mono8 or BGR8 (YCbCr422_8, which the colour camera
    /// offers), writing nothing.
    virtual void Save(const ZylString& path) const;
    /// The image converted with the settings' format, demosaicing, sharpening and colour matrix; an
    /// empty image when the conversion fails (traced). Never raises for a failed conversion. Settings
    /// without a target format (SetDebayerFormat) give the copy that Copy makes, the pixels unchanged
    /// (also a JPEG payload). A YCbCr422_8 image converts to no other format, with either Convert.
    virtual Image Convert(const ConverterSettings& settings) const;
    /// The image converted to the pixel format with the image processor's own defaults (Bilinear3x3
    /// demosaicing, no sharpening, the identity colour matrix), not those of a default-made
    /// ConverterSettings; an empty image when the conversion fails (traced).
    virtual Image Convert(const ZylString& pixelFormat) const;

protected:
    virtual BufferBase* _GetUserBuffer() const;

    ImageData* imageData;
};

}  // namespace Vireon
