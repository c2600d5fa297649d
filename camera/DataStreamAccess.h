#pragma once

// The two consumer-library steps of the stream road that depend on how the library
// exposes its first data stream and its filled-buffer wait.

namespace TARVEX2 {
class Buffer;
class DataStream;
class Device;
}  // namespace TARVEX2

// The device's first data stream, or null when it has none.
TARVEX2::DataStream* FirstDataStream(TARVEX2::Device* device);

// A filled buffer of the stream, or null when none arrived within timeoutMs.
TARVEX2::Buffer* WaitForFilledBuffer(TARVEX2::DataStream* stream, unsigned timeoutMs);
