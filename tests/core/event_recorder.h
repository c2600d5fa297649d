#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "vireon/ZylEventCallback.h"

constexpr auto kEventDeadline = std::chrono::seconds(10);

// Calls of one or more recorders, in order, with a wait for a count.
class CallLog {
public:
    void Add(std::string call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
        changed.notify_all();
    }
    // Waits until count calls were recorded or the deadline passed; returns what was recorded.
    std::vector<std::string> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, kEventDeadline, [&] { return calls.size() >= count; });
        return calls;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
};

// Event callback that records "<tag>:<event name>" after running its optional action.
class EventRecorder : public Vireon::ZylEventCallback {
public:
    EventRecorder(std::string tag, CallLog& log) : tag(std::move(tag)), log(log) {}

    std::function<void(const Vireon::ZylEvent&)> action;  // may throw; set before registering

    void EventCallback(const Vireon::ZylEvent& event) override {
        if (action) {
            action(event);
        }
        log.Add(tag + ":" + event.GetName().c_str());
    }

private:
    std::string tag;
    CallLog& log;
};
