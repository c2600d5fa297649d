/*
 * Compares a buffer count against the physical memory reported by sysconf, using division so that
 * count times payload never overflows.
 */
#include "camera/BufferBudget.h"

#include <algorithm>

#include <unistd.h>

namespace BufferBudget {

std::uint64_t PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

bool Fits(std::uint64_t count, std::uint64_t payloadSize) {
    // The floor of 4 keeps the divisor nonzero. Example: 8 GiB over 4-byte payloads allows
    // 2147483648 buffers.
    const std::uint64_t payload = std::max<std::uint64_t>(payloadSize, 4);
    const std::uint64_t memory = PhysicalMemory();
    if (memory == 0) {
        return true;  // nothing to measure against; allocation failures stop the filling
    }
    return count <= memory / payload;
}

}  // namespace BufferBudget
