/*
 * Captures trace output for tests by registering itself as the log callback of a ZylTrace at Debug
 * severity, and unregistering when destroyed. LogCallback and Count share one mutex over the
 * collected lines, so lines may arrive from other threads while a test counts them.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "vireon/ZylTrace.h"
#include "vireon/ZylTraceCallback.h"

namespace discovery_test {

// Collects every trace line while it lives.
class TraceRecorder : public Vireon::ZylTraceCallback {
public:
    TraceRecorder() {
        trace.SetSeverity(Vireon::ZylTraceSeverity::Debug);
        trace.EnableLogCallback(*this);
    }
    ~TraceRecorder() override { trace.DisableLogCallback(); }

    void LogCallback(Vireon::ZylString line) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line.c_str());
    }

    // How many lines contain the text.
    int Count(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        int count = 0;
        for (const std::string& line : lines) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

private:
    Vireon::ZylTrace trace;
    std::mutex mutex;
    std::vector<std::string> lines;
};

}  // namespace discovery_test
