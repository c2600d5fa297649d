#pragma once

// Whether a number of internal stream buffers can be allocated at all: a count whose bytes
// overflow or exceed the machine's physical memory is refused before anything is allocated.

#include <cstdint>

namespace BufferBudget {

// Bytes of physical memory of this machine (0 when unknown).
std::uint64_t PhysicalMemory();

// count buffers of payloadSize bytes fit into physical memory (a payload below 4 counts as 4).
bool Fits(std::uint64_t count, std::uint64_t payloadSize);

}  // namespace BufferBudget
