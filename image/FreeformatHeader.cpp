/*
 * Decodes the 256-byte block into FreeformatHeader. After a null and length check, both marks are
 * compared, then each field is read at its fixed byte offset as a little-endian value.
 * FreeformatPixelFormatName looks a code up in a fixed table.
 */
#include "image/FreeformatHeader.h"

#include <cstring>

namespace {

// Little-endian fields, assembled byte by byte whatever the host's order and alignment.
class BlockReader {
public:
    // Does no bounds checking: every offset read plus its width must stay within the block. Here
    // the furthest read is 252 + 4 = 256.
    explicit BlockReader(const unsigned char* block) : block(block) {}

    std::uint32_t U32(std::size_t offset) const {
        unsigned char b[4];
        // memcpy reads from any address, whatever its alignment.
        std::memcpy(b, block + offset, sizeof b);
        // The bytes 01 02 03 04 give 0x04030201.
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }

    // The same bits taken as signed; on two's complement, 0xFFFFFFFF gives -1.
    std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

    std::uint16_t U16(std::size_t offset) const {
        unsigned char b[2];
        std::memcpy(b, block + offset, sizeof b);
        // The bytes are promoted to int before the shift, so b[1] << 8 keeps its bits.
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }

private:
    const unsigned char* block;
};

struct CodeName {
    std::uint32_t code;
    const char* name;
};

constexpr CodeName kPixelFormats[] = {
    {0x01080001u, "Mono8"},        {0x01080009u, "BayerRG8"},     {0x0108000Au, "BayerGB8"},
    {0x010C0004u, "Mono10Packed"}, {0x010C0006u, "Mono12Packed"}, {0x01100003u, "Mono10"},
    {0x01100005u, "Mono12"},       {0x0110000Du, "BayerRG10"},    {0x0110000Eu, "BayerGB10"},
    {0x01100011u, "BayerRG12"},    {0x01100012u, "BayerGB12"},    {0x020C001Eu, "YUV411Packed"},
    {0x0210001Fu, "YUV422Packed"}, {0x02180014u, "RGB8Packed"},   {0x02180015u, "BGR8Packed"},
    {0x02180020u, "YUV444Packed"},
};

}  // namespace

std::optional<FreeformatHeader> DecodeFreeformatHeader(const void* data, std::size_t size) {
    // The length check comes first, so the reads below never go past size.
    if (data == nullptr || size < FreeformatHeader::kSize) {
        return std::nullopt;
    }
    const BlockReader in(static_cast<const unsigned char*>(data));
    // The marks sit at offsets 0 and 252. Bytes 4 to 7, 80 to 83 and 124 to 251 are never read.
    if (in.U32(0) != FreeformatHeader::kStartMark || in.U32(252) != FreeformatHeader::kEndMark) {
        return std::nullopt;
    }
    FreeformatHeader h;
    h.master0 = in.U32(8);
    h.master1 = in.U32(12);
    h.format0 = in.U32(16);
    h.format1 = in.U32(20);
    h.formatConfig = in.U32(24);
    h.bitMode = in.U32(28);
    h.exposureTime = in.U32(32);
    h.exposureControl = in.U32(36);
    h.gainAll = in.I32(40);
    h.blackLevelRaw = in.U32(44);
    h.digitalIO = in.U32(48);
    h.flashDelay = in.U32(52);
    h.trigger = in.U32(56);
    h.triggerDelayRaw = in.U32(60);
    h.testImageSelector = in.U32(64);
    h.gainRed = in.I32(68);
    h.gainBlue = in.I32(72);
    h.gainGreen = in.I32(76);
    h.offsetX = in.U16(84);
    h.offsetY = in.U16(86);
    h.width = in.U16(88);
    h.height = in.U16(90);
    h.lineCounter = in.U32(92);
    h.subFrameLength = in.U32(96);
    h.frameCounter = in.U32(100);
    h.userDefined = in.U32(104);
    h.temperature = in.U32(108);
    h.sequencer = in.U32(112);
    h.dataFormat = in.U32(116);
    h.timeStampValue = in.U32(120);
    return h;
}

// A linear search over the table; the result is a static string and never null.
const char* FreeformatPixelFormatName(std::uint32_t code) {
    for (const CodeName& entry : kPixelFormats) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "unknown";
}
