#pragma once

#include <string_view>

#include "core/TraceMessage.h"

// Writes a trace line whose text is built by makeText, and builds it only while tracing is active.
template <class MakeText>
void DiscoveryTrace(int level, std::string_view context, std::string_view method, const void* object,
                    MakeText&& makeText) {
    if (TraceActive()) {
        TraceMessage(level, makeText(), context, method, object);
    }
}
