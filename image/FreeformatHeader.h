#pragma once

// The maker's 256-byte chunk block ("FreeformatHeader2") that leads every buffer of a
// camera with that chunk enabled. Decoding works on plain bytes so that it can be fed
// any input: a block that is too short or carries a wrong start or end mark gives
// nothing.

#include <cstddef>
#include <cstdint>
#include <optional>

struct FreeformatHeader {
    static constexpr std::size_t kSize = 256;
    static constexpr std::uint32_t kStartMark = 0x1A2A3A4Au;
    static constexpr std::uint32_t kEndMark = 0x9A8A7A6Au;

    std::uint32_t master0 = 0;
    std::uint32_t master1 = 0;
    std::uint32_t format0 = 0;
    std::uint32_t format1 = 0;
    std::uint32_t formatConfig = 0;
    std::uint32_t bitMode = 0;
    std::uint32_t exposureTime = 0;
    std::uint32_t exposureControl = 0;
    std::int32_t gainAll = 0;
    std::uint32_t blackLevelRaw = 0;
    std::uint32_t digitalIO = 0;
    std::uint32_t flashDelay = 0;
    std::uint32_t trigger = 0;
    std::uint32_t triggerDelayRaw = 0;
    std::uint32_t testImageSelector = 0;
    std::int32_t gainRed = 0;
    std::int32_t gainBlue = 0;
    std::int32_t gainGreen = 0;
    std::uint16_t offsetX = 0;
    std::uint16_t offsetY = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t lineCounter = 0;
    std::uint32_t subFrameLength = 0;
    std::uint32_t frameCounter = 0;
    std::uint32_t userDefined = 0;
    std::uint32_t temperature = 0;
    std::uint32_t sequencer = 0;
    std::uint32_t dataFormat = 0;
    std::uint32_t timeStampValue = 0;
};

// The fields of the block at the start of `size` bytes, or nothing when fewer than
// FreeformatHeader::kSize bytes are given or a mark is wrong. Never reads past `size`.
std::optional<FreeformatHeader> DecodeFreeformatHeader(const void* data, std::size_t size);

// The name of a GigE Vision pixel-format code as the block carries it, or "unknown".
const char* FreeformatPixelFormatName(std::uint32_t code);
