#pragma once

// Writing a trace line from any subsystem.
//
// A line is "<module>; <context>; <method>; <text>", handed to the trace library with its level
// (0 construction/destruction, 1 queries, 2 actions, 3 warnings, 4 errors) and the writing object.
// Lines whose text is a literal go straight through TraceMessage, which asks TraceActive() first:
//
//     TraceMessage(1, "Called", label, "Vireon::CamBase::IsConnected", this);
//
// Build formatted texts only once TraceActive() holds, so that tracing costs one call when it is off:
//
//     if (TraceActive()) {
//         TraceMessage(2, "Called with " + std::to_string(count), label, "Vireon::CamBase::SetX", this);
//     }
//
// Failures: RaiseTraced<NoAccessException>("Device is offline!", label, method, this) writes the
// message at level 4 and then throws the exception made from it. Values in texts: see TraceValue.h.

#include <string>
#include <string_view>

#include "core/MurmelKitBridge.h"

// Whether the trace library wants lines at all.
inline bool TraceActive() { return MurmelKitBridge::GetInstance().Active(); }

// Joins module, context, method and text with "; " and writes the line when tracing is active.
void TraceMessage(int level, std::string_view text, std::string_view context, std::string_view method,
                  const void* object, std::string_view module = "vireon");

// Writes message at level 4 under the given context and method, then throws Exception(message).
template <class Exception>
[[noreturn]] void RaiseTraced(const std::string& message, std::string_view context, std::string_view method,
                              const void* object) {
    TraceMessage(4, message, context, method, object);
    throw Exception(message.c_str());
}
