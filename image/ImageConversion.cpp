// Conversion of images through the consumer library's image processors, and the list
// of pixel formats an image converts to.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "camera/BufferConnector.h"
#include "camera/TraceLine.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/SelectorWalk.h"
#include "image/ConverterSettingsData.h"
#include "image/ImageConverter.h"
#include "image/ImageData.h"
#include "image/ImageInfoData.h"
#include "image/ImageInternal.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ConverterSettings.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

namespace {

// Bytes from `data` to the end of the memory block of the buffer that holds it; 0 when
// no block of the buffer holds it.
std::uint64_t BytesToEndOfMemory(const TARVEX2::Buffer& buffer, const void* data) {
    // Addresses are compared as integers, and blocks with a null pointer are skipped. Example: a
    // 500-byte block at 1000 with data at 1200 gives 500 - 200 = 300.
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uint32_t blocks = buffer.GetSegmentCount();
    for (std::uint32_t block = 0; block < blocks; ++block) {
        const auto begin = reinterpret_cast<std::uintptr_t>(buffer.GetMemPtr(block));
        const std::uint64_t size = buffer.GetMemSize(block);
        // The strict less-than excludes the byte one past the end, so data at begin + size matches
        // no block.
        if (begin != 0 && at >= begin && at - begin < size) {
            return size - (at - begin);
        }
    }
    return 0;
}

// keep holds the shared processor for as long as the caller uses the returned reference.
// NoAccessException is raised when there is no loader or the loader supplies no processor.
TARVEX2::ImageProcessor& LoaderProcessor(const ImageData& image, std::shared_ptr<TARVEX2::ImageProcessor>& keep) {
    keep = image.loader ? image.loader->GetImageProcessor() : nullptr;
    if (!keep) {
        throw Vireon::NoAccessException("No image processor available.");
    }
    return *keep;
}

}  // namespace

ImageData::PixelSpan ImageData::ReachablePixels() const {
    // A buffer-backed image is read from its buffer even when converted data is also present.
    if (bufferConnector && bufferConnector->buffer != nullptr) {
        const TARVEX2::Buffer& buffer = *bufferConnector->buffer;
        const auto index = static_cast<std::uint32_t>(imageIndex);
        const void* data = buffer.GetImageData(index);
        // Example: an image declared as 4000 bytes that starts 3000 bytes before its block's end
        // gives 3000. Data outside every block gives length 0.
        return {data, std::min(buffer.GetImageLength(index), BytesToEndOfMemory(buffer, data))};
    }
    if (convertedImage && convertedImage->Get() != nullptr) {
        return {convertedImage->Get()->GetBuffer(), convertedImage->Get()->GetLength()};
    }
    // With neither a buffer nor converted data, the span is null with length 0.
    return {};
}

namespace {

// Runs `transform` on the image a conversion reads: the converted data itself, or a view
// of the buffer's pixels made for this conversion alone, so that a failed conversion
// leaves nothing behind in the image.
ProcessorImage TransformSource(const ImageData& image, const ImageInfoData& info,
                               const std::function<ProcessorImage(const TARVEX2::Image&)>& transform) {
    // The buffer's own pixels are wrapped in a processor image, described by info's width, height
    // and format and cut to the reachable length.
    if (image.bufferConnector) {
        std::shared_ptr<TARVEX2::ImageProcessor> keep;
        TARVEX2::ImageProcessor& processor = LoaderProcessor(image, keep);
        const ImageData::PixelSpan pixels = image.ReachablePixels();
        // Unreachable pixels raise here, so the processor is never handed a null pointer.
        if (pixels.data == nullptr) {
            throw Vireon::NoImageBufferException("The image's pixels are out of reach.");
        }
        const ProcessorImage view(
            processor.CreateImage(info.width, info.height, info.pixelFormat.c_str(), pixels.data, pixels.length));
        return transform(*view);
    }
    if (image.convertedImage && image.convertedImage->Get() != nullptr) {
        return transform(*image.convertedImage->Get());
    }
    // With nothing to read, callers get null: SaveBmp reports failure, and ConvertImage's result
    // carries metadata but no converted data.
    return nullptr;
}

}  // namespace

ProcessorImage ImageData::Convert(const std::string& pixelFormat, const ImageInfoData& info) const {
    // The lambda fetches a processor itself, because TransformSource obtains one only in its
    // buffer branch, not for converted data.
    return TransformSource(*this, info, [&](const TARVEX2::Image& source) {
        std::shared_ptr<TARVEX2::ImageProcessor> keep;
        TARVEX2::ImageProcessor& processor = LoaderProcessor(*this, keep);
        if (pixelFormat != info.pixelFormat) {
            // Any exception from the transformation passes up to the caller unchanged.
            return ProcessorImage(processor.CreateTransformedImage(&source, pixelFormat.c_str()));
        }
        // The own format: an independent copy, never reading past the source's memory.
        ProcessorImage copy(processor.CreateImage(info.width, info.height, info.pixelFormat.c_str(), nullptr, info.size));
        // Example: info.size 1000 with an 800-byte source copies 800 bytes.
        const std::uint64_t bytes = std::min(info.size, source.GetLength());
        // With zero bytes, memcpy is skipped, so it is never handed the buffer of an empty image.
        if (bytes > 0) {
            std::memcpy(copy->GetBuffer(), source.GetBuffer(), bytes);
        }
        return copy;
    });
}

ProcessorImage ImageData::Convert(const Vireon::ConverterSettings& settings, const ImageInfoData& info) const {
    // Without a target format the result is the pixels unchanged: the deep copy, which also holds
    // for data the processor cannot read (a JPEG payload, YCbCr422_8).
    if (settings.GetDebayerFormat().length() == 0) {
        return Convert(info.pixelFormat, info);
    }
    // The converter copies the settings before conversion starts.
    const ImageConverter converter(settings);
    return TransformSource(*this, info,
                           [&](const TARVEX2::Image& source) { return converter.Convert(source); });
}

namespace Vireon {

namespace {

const char* const kNotConnected = "Image is not connected to data.";

// The three conversions share one frame: trace, refuse an empty image, convert, and turn
// the result into an image that carries this image's metadata and chunk copy.
Image ConvertImage(const Image& self, const ImageData& data, const ImageInfoData& info, const char* method,
                          const std::function<ProcessorImage()>& convert, const std::string& failure,
                          bool raises) {
    VIREON_TRACE(2, data.cameraLabel, method, &self,
                 TracePointer(data.sourceObject) + data.sourceTag + "Called");
    ImageInternal result;
    // An empty image returns a default result without calling convert, and raises nothing even for
    // Copy.
    if (self.IsEmpty()) {
        VIREON_TRACE(3, data.cameraLabel, method, &self, kNotConnected);
        return result;
    }
    try {
        // Any exception here, including NotConnected or NoAccess from the conversion, ends in the
        // catch block below.
        ProcessorImage converted = convert();
        result.CopyMetadata(data, &info, std::move(converted));
    } catch (...) {
        VIREON_TRACE(4, data.cameraLabel, method, &self, failure);
        // Only Copy raises; both Convert overloads return an empty Image instead.
        if (raises) {
            throw NoImageBufferException(
                "Copy image not possible! Note: Copy works only with uncompressed images.");
        }
        // An empty Image is returned rather than result, so metadata already copied into result is
        // dropped.
        return Image();
    }
    return result;
}

}  // namespace

Image Image::Convert(const ConverterSettings& settings) const {
    return ConvertImage(
        *this, *imageData, *infoData, "Vireon::Image::Convert",
        [&] { return imageData->Convert(settings, *infoData); }, " to desired settings not possible!", false);
}

Image Image::Convert(const ZylString& pixelFormat) const {
    // The target is copied once, so the lambda and the failure message use the same string.
    const std::string target = pixelFormat.c_str();
    return ConvertImage(
        *this, *imageData, *infoData, "Vireon::Image::Convert",
        [&] { return imageData->Convert(target, *infoData); }, " to:" + target + " not possible!", false);
}

Image Image::Copy() const {
    // Converting to the image's own format yields the deep copy; this call raises on failure.
    return ConvertImage(
        *this, *imageData, *infoData, "Vireon::Image::Copy",
        [&] { return imageData->Convert(infoData->pixelFormat, *infoData); }, " not possible!", true);
}

// Results are cached per image. An empty cache counts as not yet filled, so an image whose lookup
// found nothing repeats the lookup on each call.
const ZylStringList& Image::GetAvailablePixelFormats() const {
    ImageData& data = *imageData;
    VIREON_TRACE(2, data.cameraLabel, "Vireon::Image::GetAvailablePixelFormats", this,
                 TracePointer(data.sourceObject) + data.sourceTag + "Called");
    if (!data.pixelFormatCache) {
        data.pixelFormatCache = std::make_unique<ZylStringList>();
    }
    ZylStringList& cache = *data.pixelFormatCache;
    if (cache.size() != 0) {
        return cache;
    }
    // Copied before the try block so the catch block can name it in its trace.
    const std::string format = infoData->pixelFormat;
    try {
        const std::shared_ptr<TARVEX2::ImageProcessor> processor =
            data.loader ? data.loader->GetImageProcessor() : nullptr;
        TARVEX2::NodeMap* nodes = processor ? processor->GetNodeList() : nullptr;
        // A missing processor, an empty format or any absent node returns the empty list without
        // tracing a failure.
        if (nodes == nullptr || format.empty() || !nodes->GetNodePresent("TransformationSupportSelector") ||
            !nodes->GetNodePresent("TransformationSupport") || !nodes->GetNodePresent("PixelFormatInfoSelector")) {
            return cache;
        }
        // The selector nodes belong to the processor that every image shares.
        std::lock_guard<std::mutex> walk(data.loader->GetImageProcessorMutex());
        TARVEX2::Node* index = nodes->GetNode("TransformationSupportSelector");
        TARVEX2::Node* target = nodes->GetNode("TransformationSupport");
        // Selecting the source format first makes TransformationSupport report targets for this
        // format at each index.
        nodes->GetNode("PixelFormatInfoSelector")->SetValue(format.c_str());
        if (index->GetAvailable()) {
            // At each visited index, the selector is set and that index's TransformationSupport
            // string is appended.
            WalkSelector(index->GetIntMin(), index->GetIntMax(), index->GetIntInc(), [&](std::int64_t i) {
                index->SetInt(i);
                cache.push_back(ZylString(target->GetString().c_str()));
                return false;
            });
        }
    } catch (...) {
        VIREON_TRACE(4, data.cameraLabel, "Vireon::Image::GetAvailablePixelFormats", this,
                     "from:" + format + " not possible!");
    }
    return cache;
}

bool Image::IsPixelFormatAvailable(const ZylString& pixelFormat) const {
    VIREON_TRACE(2, imageData->cameraLabel, "Vireon::Image::IsPixelFormatAvailable", this,
                 TracePointer(imageData->sourceObject) + imageData->sourceTag + "Called");
    const ZylStringList& formats = GetAvailablePixelFormats();
    // The match is exact against the cached list, which is filled on first use.
    return formats.find(pixelFormat) != formats.end();
}

}  // namespace Vireon
