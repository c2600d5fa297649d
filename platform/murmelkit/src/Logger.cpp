#include "Logger.h"

#include <chrono>
#include <ctime>
#include <new>

namespace {

// Depth of callbacks running on this thread; a callback may disable the callback itself.
// Initial-exec: this library is loaded at run time, and a dynamic TLS block of such a library is
// misread by the leak checker's thread scan at exit (it crashed now and then). Four bytes fit in
// the static TLS space that the loader keeps for libraries opened later.
thread_local int callbackDepth __attribute__((tls_model("initial-exec"))) = 0;

class CallbackScope {
public:
    CallbackScope() { ++callbackDepth; }
    ~CallbackScope() { --callbackDepth; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

}  // namespace

Logger& Logger::Instance() {
    // Never destroyed (and not on the heap, which would count as a leak once the library is unloaded):
    // lines may still arrive from static destructors of other libraries.
    alignas(Logger) static unsigned char storage[sizeof(Logger)];
    static Logger* const logger = new (storage) Logger;
    return *logger;
}

bool Logger::Active() const {
    return fileOn.load(std::memory_order_relaxed) || callbackOn.load(std::memory_order_relaxed);
}

void Logger::Write(std::int32_t level, const char* text) {
    if (text == nullptr || level < severity.load(std::memory_order_relaxed)) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    WriteFileLine(level, text);
    const MurmelKitCallback sink = callback;
    void* const context = callbackContext;
    if (sink == nullptr) {
        return;
    }
    ++callbacksRunning;
    lock.unlock();
    {
        CallbackScope scope;
        sink(context, text);
    }
    lock.lock();
    --callbacksRunning;
    callbackIdle.notify_all();
}

void Logger::WriteFileLine(std::int32_t level, const char* text) {
    if (file == nullptr) {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
    std::fprintf(file, "%s.%06lld [%d] %s\n", stamp, static_cast<long long>(micros), static_cast<int>(level),
                 text);
    std::fflush(file);
}

bool Logger::EnableFile(const char* path) {
    if (path == nullptr) {
        return false;
    }
    std::FILE* opened = std::fopen(path, "a");
    if (opened == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (file != nullptr) {
        std::fclose(file);
    }
    file = opened;
    fileOn.store(true);
    return true;
}

void Logger::DisableFile() {
    std::lock_guard<std::mutex> lock(mutex);
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    fileOn.store(false);
}

void Logger::EnableCallback(void* context, MurmelKitCallback sink) {
    std::lock_guard<std::mutex> lock(mutex);
    callback = sink;
    callbackContext = context;
    callbackOn.store(sink != nullptr);
}

void Logger::DisableCallback() {
    std::unique_lock<std::mutex> lock(mutex);
    callback = nullptr;
    callbackContext = nullptr;
    callbackOn.store(false);
    // The caller may free the callback's context once this returns.
    callbackIdle.wait(lock, [this] { return callbacksRunning <= callbackDepth; });
}

void Logger::SetSeverity(std::int32_t level) { severity.store(level); }
