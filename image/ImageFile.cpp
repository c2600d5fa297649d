// Saving images: the camera's own JPEG payload as it is, every other image as a BMP file.

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/TraceLine.h"
#include "image/BmpFile.h"
#include "image/FileSink.h"
#include "image/ImageData.h"
#include "image/ImageInfoData.h"
#include "vireon/Image.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

namespace {

// Writes the pieces to `path` (replacing it); false unless the file was opened, written
// completely and closed without an error.
bool WriteWholeFile(const std::string& path, const std::vector<FileSink::Piece>& pieces) {
    FileSink file(path);
    if (!file.IsOpen()) {
        return false;
    }
    const bool written = file.Write(pieces);
    return file.Close() && written;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// A path that is empty, ends in a folder separator, or ends in "." or ".." (a folder) has no file
// name: appending the extension would write a hidden file (".bmp", "out/.jpg", "..bmp").
bool HasFileName(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::string ImageData::CheckExtension(const std::string& path, const std::string& extension) const {
    if (path.size() >= extension.size()) {
        const std::size_t start = path.size() - extension.size();
        bool ends = true;
        for (std::size_t i = 0; i < extension.size() && ends; ++i) {
            ends = Lower(path[start + i]) == Lower(extension[i]);
        }
        if (ends) {
            return path;
        }
    }
    return path + extension;
}

bool ImageData::SaveJpeg(const std::string& path, const ImageInfoData& info) const {
    const PixelSpan payload = ReachablePixels();
    // The payload must lie inside the memory that holds it, all `size` bytes of it.
    if (info.size > 0 && (payload.data == nullptr || payload.length < info.size)) {
        return false;
    }
    return WriteWholeFile(CheckExtension(path, ".jpg"), {{payload.data, info.size}});
}

bool ImageData::SaveBmp(const std::string& path, const ImageInfoData& info) const {
    // Case-sensitive on purpose: only the PFNC "Mono" family is grey.
    const bool grey = info.pixelFormat.compare(0, 4, "Mono") == 0;
    const std::string fileFormat = grey ? "Mono8" : "BGR8";
    // An image already in the file's format is written from its own pixels (the same bytes
    // a deep copy would hold); any other is converted first.
    ProcessorImage converted;
    PixelSpan pixels;
    std::uint64_t width = info.width;
    std::uint64_t height = info.height;
    if (info.pixelFormat == fileFormat) {
        pixels = ReachablePixels();
    } else {
        converted = Convert(fileFormat, info);
        if (!converted) {
            return false;
        }
        pixels = {converted->GetBuffer(), converted->GetLength()};
        width = converted->GetWidth();
        height = converted->GetHeight();
    }
    const BmpWriter bmp(pixels.data, pixels.length, width, height, !grey);
    return WriteWholeFile(CheckExtension(path, ".bmp"), bmp.Pieces());
}

namespace Vireon {

void Image::Save(const ZylString& path) const {
    if (IsEmpty()) {
        VIREON_TRACE(3, imageData->cameraLabel, "Vireon::Image::Save", this, "Image is not connected to data.");
        return;
    }
    VIREON_TRACE(2, imageData->cameraLabel, "Vireon::Image::Save", this,
                 TracePointer(imageData->sourceObject) + imageData->sourceTag + "Called");
    const bool jpeg = infoData->compression == ZylImageCompressionJpeg;
    bool saved = false;
    try {
        saved = HasFileName(path.c_str()) && (jpeg ? imageData->SaveJpeg(path.c_str(), *infoData)
                                                   : imageData->SaveBmp(path.c_str(), *infoData));
    } catch (...) {
        saved = false;
    }
    if (!saved) {
        VIREON_TRACE(4, imageData->cameraLabel, "Vireon::Image::Save", this, " not possible!");
        throw FileAccessException("Save not possible!");
    }
    // "shot.jpg" of an uncompressed image becomes "shot.jpg.bmp": say which file holds the image.
    const std::string written = imageData->CheckExtension(path.c_str(), jpeg ? ".jpg" : ".bmp");
    if (written != path.c_str()) {
        VIREON_TRACE(2, imageData->cameraLabel, "Vireon::Image::Save", this, "Saved as " + written);
    }
}

}  // namespace Vireon
