/*
 * Formats bools, doubles and pointers for trace texts with snprintf into fixed stack buffers.
 */
#include "core/TraceValue.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

std::string TraceBool(bool value) { return value ? "1" : "0"; }

std::string TraceNumber(double value) {
    // 32 bytes fit any %g output, such as -1.23457e+308.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string TracePointer(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(address));
    return text;
}
