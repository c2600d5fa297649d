#pragma once

#include <stdbool.h>
#include <stdint.h>

#define MURMELKIT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*MurmelKitCallback)(void* context, const char* line);

// Version of the library, "major.minor.patch".
MURMELKIT_API const char* MurmelKitGetVersion(void);
// True while a log file or a callback is on. Cheap; safe from any thread.
MURMELKIT_API bool MurmelKitActive(void);
// Writes one line at level 0..4 (object: the writer, may be null). Returns 0.
MURMELKIT_API int32_t MurmelKitLogMessage(int32_t level, const void* object, const char* text);
// Appends to the file at path (replacing a file already on); false when it cannot be opened.
MURMELKIT_API bool MurmelKitEnableLogfile(const char* path);
// Sets the severity, then enables the log file as MurmelKitEnableLogfile does.
MURMELKIT_API bool MurmelKitSetupLogFile(const char* path, int32_t severity);
MURMELKIT_API void MurmelKitDisableLogfile(void);
// Hands each line to callback(context, line); replaces a callback already on.
MURMELKIT_API void MurmelKitEnableLogCallback(void* context, MurmelKitCallback callback);
// Returns once no other thread is inside the callback any more.
MURMELKIT_API void MurmelKitDisableLogCallback(void);
// Lines below this level (0..5) are dropped; 5 drops every line.
MURMELKIT_API void MurmelKitSetSeverity(int32_t severity);

#ifdef __cplusplus
}
#endif
