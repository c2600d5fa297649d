#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/lifecycle/InFlightCalls.h"

namespace boost::dll {
class shared_library;
}

// Line sink of the trace library: (context, NUL-terminated line).
using MurmelKitLogCallback = void (*)(void* context, const char* line);

// Process-wide record of the trace library "murmelkit" and its nine entry points. The library is
// looked for beside the file of vireon_core and in its subfolder "lib", always by absolute path.
// Without it (or with one entry point missing) every operation does nothing and returns false.
//
// Entry points are called without a lock; teardown clears them first and unloads the library only
// once no call is in flight, so a late trace never runs code of an unloaded library. In a child of
// fork (core/lifecycle/ForkGate.h) no entry point is called (tracing is off) and teardown does nothing.
class MurmelKitBridge {
public:
    // The one bridge of the process, created on first use and torn down at process exit.
    static MurmelKitBridge& GetInstance();

    // Loads from the folder of coreFile (or its "lib" subfolder); empty coreFile: tracing off.
    explicit MurmelKitBridge(const std::string& coreFile);
    MurmelKitBridge(const MurmelKitBridge&) = delete;
    MurmelKitBridge& operator=(const MurmelKitBridge&) = delete;
    ~MurmelKitBridge();

    bool Active();
    void LogMessage(std::int32_t level, const void* object, const char* text);
    // False when the entry point is missing or the file cannot be started.
    bool EnableLogfile(const char* path);
    void DisableLogfile();
    void EnableLogCallback(void* context, MurmelKitLogCallback callback);
    void DisableLogCallback();
    void SetSeverity(std::int32_t level);

    // Whether all nine entry points were found and are still set.
    bool IsLoaded();
    // Clears the entry points (later calls do nothing), then unloads the library once no call runs
    // inside it; a call still inside at the end's deadline (ProcessEnd::DeadlineFromNow) keeps it loaded.
    void Teardown();

private:
    using GetVersionFn = const char* (*)();
    using ActiveFn = bool (*)();
    using LogMessageFn = std::int32_t (*)(std::int32_t, const void*, const char*);
    using EnableLogfileFn = bool (*)(const char*);
    using SetupLogFileFn = bool (*)(const char*, std::int32_t);
    using DisableLogfileFn = void (*)();
    using EnableLogCallbackFn = void (*)(void*, MurmelKitLogCallback);
    using DisableLogCallbackFn = void (*)();
    using SetSeverityFn = void (*)(std::int32_t);

    template <class Fn, class... Args>
    void CallIfSet(std::atomic<Fn>& entry, Args... args);
    template <class Fn, class... Args>
    bool AskIfSet(std::atomic<Fn>& entry, Args... args);
    bool ResolveEntryPoints();
    void ClearEntryPoints();

    std::unique_ptr<boost::dll::shared_library> library;
    bool found = false;  // set once at construction; lets an absent library skip the call counting
    InFlightCalls callsInFlight;
    std::atomic<GetVersionFn> getVersion{nullptr};
    std::atomic<ActiveFn> active{nullptr};
    std::atomic<LogMessageFn> logMessage{nullptr};
    std::atomic<EnableLogfileFn> enableLogfile{nullptr};
    std::atomic<SetupLogFileFn> setupLogFile{nullptr};
    std::atomic<DisableLogfileFn> disableLogfile{nullptr};
    std::atomic<EnableLogCallbackFn> enableLogCallback{nullptr};
    std::atomic<DisableLogCallbackFn> disableLogCallback{nullptr};
    std::atomic<SetSeverityFn> setSeverity{nullptr};
};
