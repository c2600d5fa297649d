#include "stream/PixelFormats.h"

#include "imageproc/PixelFormats.h"

namespace TARVEX2::detail {

namespace {

namespace ip = TARVEX2::imageproc;

// The one format the cameras send that the image processor does not read: Y0 Cb Y1 Cr.
const ip::PixelFormatInfo kYCbCr422_8{"YCbCr422_8", 0x0210003B, ip::Family::Yuv, ip::Packing::Yuyv, 8,
                                      ip::BayerPattern::None};

// The stream's view of a format: occupied bits per pixel and sample layout, from the processor's table.
PixelFormatInfo StreamView(const ip::PixelFormatInfo& f)
{
    unsigned bitsPerPixel = 8;
    unsigned channels = 1;
    switch (f.packing) {
    case ip::Packing::Byte: bitsPerPixel = 8; break;
    case ip::Packing::Word: bitsPerPixel = 16; break;
    case ip::Packing::LsbPacked: bitsPerPixel = f.bits; break;
    case ip::Packing::Rgb8:
    case ip::Packing::Bgr8: bitsPerPixel = 24; channels = 3; break;
    case ip::Packing::Rgba8:
    case ip::Packing::Bgra8: bitsPerPixel = 32; channels = 4; break;
    case ip::Packing::Uyvy:
    case ip::Packing::Yuyv: bitsPerPixel = 16; channels = 2; break;
    default: break; // the cameras send no other layout
    }
    return PixelFormatInfo{f.name.data(), f.code, bitsPerPixel, channels, f.family == ip::Family::Bayer,
                           f.packing == ip::Packing::LsbPacked};
}

std::vector<PixelFormatInfo> BuildTable()
{
    // What the simulated cameras can send, in the order of their chunk enumeration.
    static const char* const names[] = {"Mono8",     "Mono10",     "Mono12",     "Mono16",   "Mono10p",
                                        "Mono12p",   "BayerRG8",   "BayerRG10",  "BayerRG12", "BayerRG16",
                                        "BayerRG10p", "BayerRG12p", "BayerGR8",  "BayerGB8", "BayerBG8",
                                        "RGB8",      "BGR8",       "RGBa8",      "BGRa8",    "YCbCr422_8"};
    std::vector<PixelFormatInfo> table;
    for (const char* name : names) {
        const ip::PixelFormatInfo* format = ip::FindFormat(name);
        table.push_back(StreamView(format ? *format : kYCbCr422_8));
    }
    return table;
}

} // namespace

const std::vector<PixelFormatInfo>& AllPixelFormats()
{
    // Never destroyed: streams may still run while the process's statics are destroyed.
    static const std::vector<PixelFormatInfo>* const formats = new std::vector<PixelFormatInfo>(BuildTable());
    return *formats;
}

const PixelFormatInfo* FindPixelFormat(const std::string& name)
{
    for (const PixelFormatInfo& f : AllPixelFormats())
        if (name == f.name)
            return &f;
    return nullptr;
}

const PixelFormatInfo* FindPixelFormat(uint32_t code)
{
    for (const PixelFormatInfo& f : AllPixelFormats())
        if (code == f.code)
            return &f;
    return nullptr;
}

std::vector<std::string> CameraPixelFormats(const std::string& kind)
{
    if (kind == "bayer")
        return {"BayerRG8", "BayerRG10", "BayerRG12", "BayerRG16", "BayerRG10p", "BayerRG12p",
                "Mono8", "RGB8", "BGR8", "YCbCr422_8"};
    return {"Mono8", "Mono10", "Mono12", "Mono16", "Mono10p", "Mono12p"};
}

uint64_t ImageBytes(const PixelFormatInfo& format, uint64_t width, uint64_t height)
{
    return (width * height * format.bitsPerPixel + 7) / 8;
}

} // namespace TARVEX2::detail
