/*
 * Tracing stays off: CameraTraceActive returns false, CameraTraceWrite drops everything;
 * PointerText formats with %p.
 */
#include "camera/TraceLine.h"

#include <cstdio>

bool CameraTraceActive() { return false; }

void CameraTraceWrite(int, const std::string&, const char*, const void*, const std::string&) {}

std::string PointerText(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}
