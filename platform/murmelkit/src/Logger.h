/*
 * Holds the process's one log file and one callback behind a mutex, with atomics that let Active
 * and the severity test skip the lock. Write calls the callback outside the lock, counting it in
 * callbacksRunning, which DisableCallback waits on through callbackIdle.
 */
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "murmelkit/murmelkit.h"

// The sinks of the process: one log file and one callback, behind one severity.
class Logger {
public:
    static Logger& Instance();

    bool Active() const;
    void Write(std::int32_t level, const char* text);
    bool EnableFile(const char* path);
    void DisableFile();
    void EnableCallback(void* context, MurmelKitCallback callback);
    void DisableCallback();
    void SetSeverity(std::int32_t level);

private:
    Logger() = default;
    void WriteFileLine(std::int32_t level, const char* text);

    std::mutex mutex;
    std::condition_variable callbackIdle;
    std::FILE* file = nullptr;
    MurmelKitCallback callback = nullptr;
    void* callbackContext = nullptr;
    // Calls under way outside the lock; DisableCallback waits until this drops to the depth of
    // callbacks on its own thread.
    int callbacksRunning = 0;
    std::atomic<bool> fileOn{false};
    std::atomic<bool> callbackOn{false};
    std::atomic<std::int32_t> severity{0};
};
