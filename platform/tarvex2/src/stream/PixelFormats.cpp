#include "stream/PixelFormats.h"

namespace TARVEX2::detail {

const std::vector<PixelFormatInfo>& AllPixelFormats()
{
    static const std::vector<PixelFormatInfo> formats = {
        {"Mono8", 0x01080001, 8, 1, false, false},
        {"Mono10", 0x01100003, 16, 1, false, false},
        {"Mono12", 0x01100005, 16, 1, false, false},
        {"Mono16", 0x01100007, 16, 1, false, false},
        {"Mono10p", 0x010A0046, 10, 1, false, true},
        {"Mono12p", 0x010C0047, 12, 1, false, true},
        {"BayerRG8", 0x01080009, 8, 1, true, false},
        {"BayerRG10", 0x0110000D, 16, 1, true, false},
        {"BayerRG12", 0x01100011, 16, 1, true, false},
        {"BayerRG16", 0x0110002F, 16, 1, true, false},
        {"BayerRG10p", 0x010A0058, 10, 1, true, true},
        {"BayerRG12p", 0x010C0059, 12, 1, true, true},
        {"BayerGR8", 0x01080008, 8, 1, true, false},
        {"BayerGB8", 0x0108000A, 8, 1, true, false},
        {"BayerBG8", 0x0108000B, 8, 1, true, false},
        {"RGB8", 0x02180014, 24, 3, false, false},
        {"BGR8", 0x02180015, 24, 3, false, false},
        {"RGBa8", 0x02200016, 32, 4, false, false},
        {"BGRa8", 0x02200017, 32, 4, false, false},
        {"YCbCr422_8", 0x0210003B, 16, 2, false, false},
    };
    return formats;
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
