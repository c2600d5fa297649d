/*
 * Builds the table of pixel formats the processor reads, once, and answers questions about it.
 * BuildTable writes the non-Bayer rows, expands each Bayer group into four patterns, then adds
 * legacy aliases as copies of canonical rows with only the name changed, so either name gives the
 * same code, packing and depth. SupportedFormats keeps the table for the rest of the process.
 * FindFormat, RequiredLength, ReachableTargets and IsColorTarget read rows from it or rows passed
 * to them.
 */
#include "PixelFormats.h"

namespace TARVEX2::imageproc {
namespace {

using F = Family;
using P = Packing;
using B = BayerPattern;

// Canonical rows come first, fixed ones then Bayer ones, and alias rows after them. FindFormat's
// first-match search and the selector positions in the node map depend on this order. Names are
// string literals, so their string_views stay valid however often rows are copied.
std::vector<PixelFormatInfo> BuildTable() {
    std::vector<PixelFormatInfo> t = {
        {"Mono8", 0x01080001, F::Mono, P::Byte, 8, B::None},
        {"Mono10", 0x01100003, F::Mono, P::Word, 10, B::None},
        {"Mono10Packed", 0x010C0004, F::Mono, P::GevPacked, 10, B::None},
        {"Mono12", 0x01100005, F::Mono, P::Word, 12, B::None},
        {"Mono12Packed", 0x010C0006, F::Mono, P::GevPacked, 12, B::None},
        {"Mono14", 0x01100025, F::Mono, P::Word, 14, B::None},
        {"Mono16", 0x01100007, F::Mono, P::Word, 16, B::None},
        {"Mono10p", 0x010A0046, F::Mono, P::LsbPacked, 10, B::None},
        {"Mono12p", 0x010C0047, F::Mono, P::LsbPacked, 12, B::None},
        {"Mono14p", 0x010E0104, F::Mono, P::LsbPacked, 14, B::None},
        {"RGB8", 0x02180014, F::Rgb, P::Rgb8, 8, B::None},
        {"BGR8", 0x02180015, F::Rgb, P::Bgr8, 8, B::None},
        {"RGBa8", 0x02200016, F::Rgb, P::Rgba8, 8, B::None},
        {"BGRa8", 0x02200017, F::Rgb, P::Bgra8, 8, B::None},
        {"RGB10", 0x02300018, F::Rgb, P::Rgb16, 10, B::None},
        {"BGR10", 0x02300019, F::Rgb, P::Bgr16, 10, B::None},
        {"RGB12", 0x0230001A, F::Rgb, P::Rgb16, 12, B::None},
        {"BGR12", 0x0230001B, F::Rgb, P::Bgr16, 12, B::None},
        {"RGB16", 0x02300033, F::Rgb, P::Rgb16, 16, B::None},
        {"BGR16", 0x0230004B, F::Rgb, P::Bgr16, 16, B::None},
        {"RGB8_Planar", 0x02180021, F::Rgb, P::Planar8, 8, B::None},
        {"RGB10_Planar", 0x02300022, F::Rgb, P::Planar16, 10, B::None},
        {"RGB12_Planar", 0x02300023, F::Rgb, P::Planar16, 12, B::None},
        {"RGB16_Planar", 0x02300024, F::Rgb, P::Planar16, 16, B::None},
        {"YUV411_8_UYYVYY", 0x020C001E, F::Yuv, P::Uyyvyy, 8, B::None},
        {"YUV422_8_UYVY", 0x0210001F, F::Yuv, P::Uyvy, 8, B::None},
        {"YUV8_UYV", 0x02180020, F::Yuv, P::Uyv, 8, B::None},
        {"YUV422_8", 0x02100032, F::Yuv, P::Yuyv, 8, B::None},
    };
    // Codes of each Bayer group, in the order GR, RG, GB, BG.
    struct BayerGroup {
        // Index i of names and codes pairs with order[i] below to form one row.
        const char* names[4];
        std::uint32_t codes[4];
        Packing packing;
        std::uint8_t bits;
    };
    static const BayerGroup groups[] = {
        {{"BayerGR8", "BayerRG8", "BayerGB8", "BayerBG8"},
         {0x01080008, 0x01080009, 0x0108000A, 0x0108000B},
         P::Byte,
         8},
        {{"BayerGR10", "BayerRG10", "BayerGB10", "BayerBG10"},
         {0x0110000C, 0x0110000D, 0x0110000E, 0x0110000F},
         P::Word,
         10},
        {{"BayerGR12", "BayerRG12", "BayerGB12", "BayerBG12"},
         {0x01100010, 0x01100011, 0x01100012, 0x01100013},
         P::Word,
         12},
        {{"BayerGR14", "BayerRG14", "BayerGB14", "BayerBG14"},
         {0x01100109, 0x0110010A, 0x0110010B, 0x0110010C},
         P::Word,
         14},
        {{"BayerGR16", "BayerRG16", "BayerGB16", "BayerBG16"},
         {0x0110002E, 0x0110002F, 0x01100030, 0x01100031},
         P::Word,
         16},
        {{"BayerGR10Packed", "BayerRG10Packed", "BayerGB10Packed", "BayerBG10Packed"},
         {0x010C0026, 0x010C0027, 0x010C0028, 0x010C0029},
         P::GevPacked,
         10},
        {{"BayerGR12Packed", "BayerRG12Packed", "BayerGB12Packed", "BayerBG12Packed"},
         {0x010C002A, 0x010C002B, 0x010C002C, 0x010C002D},
         P::GevPacked,
         12},
        {{"BayerGR10p", "BayerRG10p", "BayerGB10p", "BayerBG10p"},
         {0x010A0056, 0x010A0058, 0x010A0054, 0x010A0052},
         P::LsbPacked,
         10},
        {{"BayerGR12p", "BayerRG12p", "BayerGB12p", "BayerBG12p"},
         {0x010C0057, 0x010C0059, 0x010C0055, 0x010C0053},
         P::LsbPacked,
         12},
        {{"BayerGR14p", "BayerRG14p", "BayerGB14p", "BayerBG14p"},
         {0x010E0105, 0x010E0106, 0x010E0107, 0x010E0108},
         P::LsbPacked,
         14},
    };
    static const BayerPattern order[4] = {B::GR, B::RG, B::GB, B::BG};
    for (const auto& g : groups) {
        for (int i = 0; i < 4; ++i) {
            // A Bayer row takes packing and bits from its group; only name, code and pattern vary.
            // The ten groups give forty rows.
            t.push_back({g.names[i], g.codes[i], F::Bayer, g.packing, g.bits, order[i]});
        }
    }
    // Legacy names read exactly like the format they stand for.
    static const std::pair<const char*, const char*> aliases[] = {
        {"RGB8Packed", "RGB8"},         {"BGR8Packed", "BGR8"},
        {"RGBA8Packed", "RGBa8"},       {"BGRA8Packed", "BGRa8"},
        {"YUV411Packed", "YUV411_8_UYYVYY"}, {"YUV422Packed", "YUV422_8_UYVY"},
        {"YUV444Packed", "YUV8_UYV"},   {"YUYVPacked", "YUV422_8"},
        {"RGB10Packed", "RGB10"},       {"BGR10Packed", "BGR10"},
        {"RGB12Packed", "RGB12"},       {"BGR12Packed", "BGR12"},
        {"RGB16Packed", "RGB16"},       {"BGR16Packed", "BGR16"},
        {"RGB8Planar", "RGB8_Planar"},  {"RGB10Planar", "RGB10_Planar"},
        {"RGB12Planar", "RGB12_Planar"}, {"RGB16Planar", "RGB16_Planar"},
    };
    // Aliases are looked up only among rows that exist before this loop, so an alias never points
    // at another alias. An alias whose target is absent adds no row.
    const std::size_t canonical = t.size();
    for (const auto& [legacy, name] : aliases) {
        for (std::size_t i = 0; i < canonical; ++i) {
            if (t[i].name == name) {
                PixelFormatInfo copy = t[i];
                copy.name = legacy;
                t.push_back(copy);
                break;
            }
        }
    }
    return t;
}

}  // namespace

// The function-local static is built on the first call, once, even if callers race. References and
// pointers into it never dangle.
const std::vector<PixelFormatInfo>& SupportedFormats() {
    // Never destroyed: conversions may still run while the process's statics are destroyed.
    static const std::vector<PixelFormatInfo>* const table = new std::vector<PixelFormatInfo>(BuildTable());
    return *table;
}

// Linear search in table order, so a canonical row is found before any alias row.
const PixelFormatInfo* FindFormat(std::string_view name) {
    for (const auto& f : SupportedFormats()) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

std::uint64_t RequiredLength(const PixelFormatInfo& format, std::uint64_t width, std::uint64_t height) {
    std::uint64_t n = 0;
    // Keep n * 16 representable so the byte counts below cannot wrap.
    if (__builtin_mul_overflow(width, height, &n) || n > (UINT64_MAX >> 5)) {
        return 0;
    }
    switch (format.packing) {
        case Packing::Byte:
            return n;
        case Packing::Word:
            return 2 * n;
        case Packing::GevPacked:
            // Each pair takes three bytes, and an odd last pixel needs two bytes of its pair.
            // Example: 5 pixels need (15 + 1) / 2 = 8 bytes.
            return (3 * n + 1) / 2;
        case Packing::LsbPacked:
            // Bits are rounded up to whole bytes. Example: 5 pixels of 10 bits are 50 bits, so (50
            // + 7) / 8 = 7 bytes.
            return (n * format.bits + 7) / 8;
        case Packing::Rgb8:
        case Packing::Bgr8:
        case Packing::Uyv:
        case Packing::Planar8:
            return 3 * n;
        case Packing::Rgb16:
        case Packing::Bgr16:
        case Packing::Planar16:
            return 6 * n;
        case Packing::Rgba8:
        case Packing::Bgra8:
            return 4 * n;
        case Packing::Uyvy:
        case Packing::Yuyv:
            // Two pixels share U and V, so the count is rounded up to whole 4-byte pairs. Example:
            // 3 pixels need 2 * 4 = 8 bytes.
            return (n + 1) / 2 * 4;
        case Packing::Uyyvyy:
            // Four pixels share six bytes. Example: 5 pixels need 2 groups, 12 bytes.
            return (n + 3) / 4 * 6;
    }
    return 0;
}

// Returns six fixed targets, then the source itself unless its name is already among them. The
// match is by name, so a legacy alias such as RGB8Packed is appended even though it decodes like
// RGB8. Example: Mono8 gives 6 entries, BayerRG12 gives 7.
std::vector<std::string_view> ReachableTargets(const PixelFormatInfo& source) {
    std::vector<std::string_view> targets = {"Mono8", "Mono16", "RGB8", "BGR8", "RGBa8", "BGRa8"};
    bool listed = false;
    for (auto t : targets) {
        listed = listed || t == source.name;
    }
    if (!listed) {
        targets.push_back(source.name);
    }
    return targets;
}

// True for the four 8-bit interleaved packings, so RGB8, BGR8, RGBa8, BGRa8 and their aliases;
// 16-bit and planar colour gives false.
bool IsColorTarget(const PixelFormatInfo& format) {
    return format.packing == Packing::Rgb8 || format.packing == Packing::Bgr8 || format.packing == Packing::Rgba8 ||
           format.packing == Packing::Bgra8;
}

}  // namespace TARVEX2::imageproc
