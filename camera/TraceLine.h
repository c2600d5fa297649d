#pragma once

// Trace lines of the camera engine and the image classes: built only while tracing is on.

#include <string>

bool CameraTraceActive();
void CameraTraceWrite(int level, const std::string& context, const char* method, const void* object,
                      const std::string& text);

// An address in the platform's pointer notation.
std::string PointerText(const void* address);
inline const char* BoolText(bool value) { return value ? "1" : "0"; }

// Writes one line with module word "vireon"; `text` is evaluated only while tracing is on.
#define VIREON_TRACE(level, context, method, object, text)                            \
    do {                                                                              \
        if (CameraTraceActive()) {                                                    \
            CameraTraceWrite((level), (context), (method), (object), (text));         \
        }                                                                             \
    } while (false)
