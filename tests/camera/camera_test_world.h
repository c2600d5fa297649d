#pragma once

// Simulated cameras for the camera tests: one U3V producer with one interface and the
// cameras a test asks for; deadline-bound waits; a trace-line recorder and a trace-line hold.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarvex2/sim.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"
#include "vireon/ZylTrace.h"
#include "vireon/ZylTraceCallback.h"

namespace camtest {

struct World {
    std::string interfaceId;

    World() {
        TARVEX2::Sim::ResetWorld();
        TARVEX2::Sim::ClearFaults();
        TARVEX2::Sim::ResetCallCounts();
        TARVEX2::Sim::ProducerSpec producer;
        producer.tlType = "U3V";
        interfaceId = TARVEX2::Sim::AddInterface(TARVEX2::Sim::AddProducer(producer), {});
    }
    ~World() {
        TARVEX2::Sim::ClearFaults();
        TARVEX2::Sim::ResetWorld();
    }

    // A standard mono camera; returns its device id.
    std::string AddCamera(const std::string& serial, double frameRate = 200.0, const std::string& model = "HL-Cam") {
        TARVEX2::Sim::DeviceSpec spec;
        spec.serial = serial;
        spec.model = model;
        spec.frameRate = frameRate;
        spec.sensorWidth = 64;
        spec.sensorHeight = 48;
        return TARVEX2::Sim::AddDevice(interfaceId, spec);
    }
};

// The description of the library exception the call raises, or "no exception".
inline std::string FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Vireon::ZylException& e) {
        return e.GetDescription();
    }
    return "no exception";
}

// Polls `condition` until it holds or the deadline passes.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Takes the camera's plug-and-play events until one named `name` comes; false when none came in
// time. The watcher queues an event only after it has switched the camera and let go of it.
template <class Camera>
bool AwaitPnPEvent(Camera& camera, const std::string& name, std::uint32_t timeoutMs = 5000) {
    for (;;) {
        const auto event = camera.GetPnPEvent(timeoutMs);
        if (event.IsEmpty()) {
            return false;
        }
        if (name == event.GetName().c_str()) {
            return true;
        }
    }
}

// Records every trace line while alive.
class TraceRecorder : public Vireon::ZylTraceCallback {
public:
    TraceRecorder() { trace.EnableLogCallback(*this); }
    ~TraceRecorder() override { trace.DisableLogCallback(); }

    void LogCallback(Vireon::ZylString line) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line.c_str());
    }

    bool Contains(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    Vireon::ZylTrace trace;
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Holds the first thread that writes a trace line containing `part` inside that line until
// Release, so that a test can run other steps while that thread waits at a known place.
class TraceHold : public Vireon::ZylTraceCallback {
public:
    explicit TraceHold(std::string part) : part(std::move(part)) { trace.EnableLogCallback(*this); }
    ~TraceHold() override {
        Release();
        trace.DisableLogCallback();
    }

    void LogCallback(Vireon::ZylString line) override {
        if (std::string(line.c_str()).find(part) == std::string::npos) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        if (held) {
            return;
        }
        held = true;
        condition.notify_all();
        condition.wait(lock, [this] { return released; });
    }

    // Whether a thread reached the line in time.
    bool AwaitHeld(std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> lock(mutex);
        return condition.wait_for(lock, deadline, [this] { return held; });
    }

    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        condition.notify_all();
    }

private:
    const std::string part;
    Vireon::ZylTrace trace;
    std::mutex mutex;
    std::condition_variable condition;
    bool held = false;
    bool released = false;
};

}  // namespace camtest
