#pragma once

// Line sink handed to the trace library: context is the registered Vireon::ZylTraceCallback.
// Failures of the user's callback are traced and never propagate into the trace library. Lines written
// while the callback runs on this thread (its failure line included) are not handed back to it, so a
// callback that throws, or that traces, cannot recurse into itself.
void TraceCallback(void* context, const char* line);
