/*
 * Formats one trace line and writes it through the bridge, doing nothing when tracing is off.
 */
#include "core/TraceMessage.h"

void TraceMessage(int level, std::string_view text, std::string_view context, std::string_view method,
                  const void* object, std::string_view module) {
    MurmelKitBridge& bridge = MurmelKitBridge::GetInstance();
    if (!bridge.Active()) {
        return;
    }
    std::string line;
    // The three "; " separators add 6 characters, so one allocation holds the whole line.
    line.reserve(module.size() + context.size() + method.size() + text.size() + 6);
    line.append(module).append("; ").append(context).append("; ").append(method).append("; ").append(text);
    bridge.LogMessage(level, object, line.c_str());
}
