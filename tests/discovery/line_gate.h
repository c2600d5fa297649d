/*
 * Parks whichever thread writes a trace line containing the given text until the test calls Open,
 * so a test can stop another thread at a chosen point and act in between. The constructor sets
 * Debug severity and registers the gate as the log callback. Reached reports whether a matching
 * line has come. Open frees every parked thread and stays open. The destructor opens before
 * unregistering, so no thread stays parked past the gate's life.
 */
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "vireon/ZylTrace.h"
#include "vireon/ZylTraceCallback.h"

namespace discovery_test {

// Holds the thread that writes a trace line with the given text until Open.
class LineGate : public Vireon::ZylTraceCallback {
public:
    explicit LineGate(std::string text) : text(std::move(text)) {
        trace.SetSeverity(Vireon::ZylTraceSeverity::Debug);
        trace.EnableLogCallback(*this);
    }
    ~LineGate() override {
        Open();
        trace.DisableLogCallback();
    }

    void LogCallback(Vireon::ZylString line) override {
        if (std::string(line.c_str()).find(text) == std::string::npos) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        reached = true;
        // The wait holds until open is true; once opened, later matching lines pass straight
        // through.
        opened.wait(lock, [this] { return open; });
    }
    bool Reached() {
        std::lock_guard<std::mutex> lock(mutex);
        return reached;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }

private:
    const std::string text;
    Vireon::ZylTrace trace;
    std::mutex mutex;
    std::condition_variable opened;
    bool reached = false;
    bool open = false;
};

}  // namespace discovery_test
