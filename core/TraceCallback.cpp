/*
 * Hands each trace line to the registered ZylTraceCallback, with a per-thread flag that drops
 * lines produced while that callback already runs on this thread.
 */
#include "core/TraceCallback.h"

#include <string>

#include "core/TraceMessage.h"
#include "vireon/ZylException.h"
#include "vireon/ZylTraceCallback.h"

namespace {

thread_local bool insideTraceCallback = false;

class ReentryGuard {
public:
    ReentryGuard() { insideTraceCallback = true; }
    ~ReentryGuard() { insideTraceCallback = false; }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;
};

}  // namespace

void TraceCallback(void* context, const char* line) {
    // A line traced from inside the callback, including the failure line written below, comes back
    // here and is dropped by the flag.
    if (insideTraceCallback || context == nullptr || line == nullptr) {
        return;
    }
    ReentryGuard guard;
    // The outer try also covers a throw from building or writing the failure line itself.
    try {
        try {
            static_cast<Vireon::ZylTraceCallback*>(context)->LogCallback(Vireon::ZylString(line));
        } catch (Vireon::ZylException& failure) {
            if (TraceActive()) {
                TraceMessage(4,
                             std::string("Catched unhandled vireon exception from event callback! Message:") +
                                 failure.GetDescription(),
                             "", "TraceCallback", nullptr);
            }
        } catch (...) {
            TraceMessage(4, "Catched unhandled exception from event callback!", "", "TraceCallback", nullptr);
        }
    } catch (...) {
        // Nothing may unwind into the trace library.
    }
}
