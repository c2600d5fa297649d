#pragma once

// Trace lines of the camera connector and the image classes.

#include "core/TraceMessage.h"
#include "core/TraceValue.h"

// Writes one line with module word "vireon"; `text` is built only while tracing is on.
#define VIREON_TRACE(level, context, method, object, text)            \
    do {                                                              \
        if (TraceActive()) {                                          \
            TraceMessage((level), (text), (context), (method), (object)); \
        }                                                             \
    } while (false)
