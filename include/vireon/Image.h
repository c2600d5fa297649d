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

// One image of a stream buffer, or the result of a conversion. Copies share the stream
// buffer; the buffer goes back to the stream when the last image on it is gone.
class VIREON_API Image : public ImageInfo {
public:
    Image();
    Image(const Image& other);
    const Image& operator=(const Image& other);

    ~Image() override;
    virtual bool IsEmpty() const;
    virtual bool IsLastImage() const;
    virtual const ZylStringList& GetAvailablePixelFormats() const;
    virtual bool IsPixelFormatAvailable(const ZylString& pixelFormat) const;
    virtual std::uint64_t GetImageIndex() const;
    virtual std::uint64_t GetBufferID() const;
    virtual std::uint64_t GetTimestamp() const;
    virtual void* GetImageData() const;
    virtual FeatureList& GetChunkList() const;
    virtual Image Copy() const;
    virtual void Save(const ZylString& path) const;
    virtual Image Convert(const ConverterSettings& settings) const;
    virtual Image Convert(const ZylString& pixelFormat) const;

protected:
    virtual BufferBase* _GetUserBuffer() const;

    ImageData* imageData;
};

}  // namespace Vireon
