// Saving images: the camera's own JPEG payload as it is, every other image as a BMP file.

#include <cctype>
#include <fstream>
#include <functional>
#include <string>

#include "camera/TraceLine.h"
#include "image/BmpFile.h"
#include "image/ImageData.h"
#include "image/ImageInfoData.h"
#include "vireon/Image.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

namespace {

// Opens `path` for writing (replacing it), lets `write` fill it, and checks the stream after
// writing and after closing: a full device or any other write error is a failure, never a
// shortened file reported as written.
bool WriteWholeFile(const std::string& path, const std::function<void(std::ostream&)>& write) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return false;
    }
    write(out);
    out.flush();
    if (!out.good()) {
        return false;
    }
    out.close();
    return !out.fail();
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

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
    return WriteWholeFile(CheckExtension(path, ".jpg"), [&](std::ostream& out) {
        out.write(static_cast<const char*>(payload.data), static_cast<std::streamsize>(info.size));
    });
}

bool ImageData::SaveBmp(const std::string& path, const ImageInfoData& info) const {
    // Case-sensitive on purpose: only the PFNC "Mono" family is grey.
    const bool grey = info.pixelFormat.compare(0, 4, "Mono") == 0;
    const ProcessorImage converted = Convert(grey ? "Mono8" : "BGR8", info);
    if (!converted) {
        return false;
    }
    const BmpWriter bmp(converted->GetBuffer(), converted->GetLength(), converted->GetWidth(),
                        converted->GetHeight(), !grey);
    return WriteWholeFile(CheckExtension(path, ".bmp"), [&](std::ostream& out) { bmp.Write(out); });
}

namespace Vireon {

void Image::Save(const ZylString& path) const {
    if (IsEmpty()) {
        VIREON_TRACE(3, imageData->cameraLabel, "Vireon::Image::Save", this, "Image is not connected to data.");
        return;
    }
    VIREON_TRACE(2, imageData->cameraLabel, "Vireon::Image::Save", this,
                 TracePointer(imageData->sourceObject) + imageData->sourceTag + "Called");
    bool saved = false;
    try {
        saved = infoData->compression == ZylImageCompressionJpeg ? imageData->SaveJpeg(path.c_str(), *infoData)
                                                                 : imageData->SaveBmp(path.c_str(), *infoData);
    } catch (...) {
        saved = false;
    }
    if (!saved) {
        VIREON_TRACE(4, imageData->cameraLabel, "Vireon::Image::Save", this, " not possible!");
        throw FileAccessException("Save not possible!");
    }
}

}  // namespace Vireon
