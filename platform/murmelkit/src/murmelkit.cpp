/*
 * Exposes the C interface by forwarding each call to the single Logger instance, so all callers in
 * the process share one file, callback and severity.
 */
#include "murmelkit/murmelkit.h"

#include "Logger.h"

extern "C" {

const char* MurmelKitGetVersion(void) { return "1.0.0"; }

bool MurmelKitActive(void) { return Logger::Instance().Active(); }

// The object is ignored: only level and text reach the Logger, which drops a null text.
int32_t MurmelKitLogMessage(int32_t level, const void* /*object*/, const char* text) {
    Logger::Instance().Write(level, text);
    return 0;
}

bool MurmelKitEnableLogfile(const char* path) { return Logger::Instance().EnableFile(path); }

// The severity is set before the file opens, so it stays set even when opening fails and false is
// returned.
bool MurmelKitSetupLogFile(const char* path, int32_t severity) {
    Logger::Instance().SetSeverity(severity);
    return Logger::Instance().EnableFile(path);
}

void MurmelKitDisableLogfile(void) { Logger::Instance().DisableFile(); }

void MurmelKitEnableLogCallback(void* context, MurmelKitCallback callback) {
    Logger::Instance().EnableCallback(context, callback);
}

void MurmelKitDisableLogCallback(void) { Logger::Instance().DisableCallback(); }

#ifndef MURMELKIT_WITHOUT_SEVERITY
void MurmelKitSetSeverity(int32_t severity) { Logger::Instance().SetSeverity(severity); }
#endif

}  // extern "C"
