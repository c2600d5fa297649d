#pragma once

// The probe programs' side of probe_process.h: worlds of one or more cameras, deadline-bound waits,
// the exit status of a failed case and a watchdog that ends a hung case early.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace probe {

// A world of small cameras on one interface, one per serial; returns their device ids in that order.
inline std::vector<std::string> BuildWorld(std::initializer_list<const char*> serials, double frameRate = 30.0) {
    TARVEX2::Sim::ResetWorld();
    const std::string interfaceId = TARVEX2::Sim::AddInterface(TARVEX2::Sim::AddProducer({}), {});
    std::vector<std::string> ids;
    for (const char* serial : serials) {
        TARVEX2::Sim::DeviceSpec spec;
        spec.serial = serial;
        spec.sensorWidth = 64;
        spec.sensorHeight = 48;
        spec.frameRate = frameRate;
        ids.push_back(TARVEX2::Sim::AddDevice(interfaceId, spec));
    }
    return ids;
}

// A world of one small camera; returns its device id.
inline std::string BuildWorld(const char* serial, double frameRate = 30.0) {
    return BuildWorld({serial}, frameRate).front();
}

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Once the process's end has begun, a connect is refused at once for it.
inline bool EndHasBegun() {
    try {
        Vireon::Cam camera;
        camera.Connect("nothing");
    } catch (const Vireon::ZylException& refused) {
        return std::string(refused.GetDescription()).find("the process is ending") != std::string::npos;
    }
    return false;
}

// Says why the case failed; the probe's exit status.
inline int Fail(const char* why) {
    std::puts(why);
    return 2;
}

inline int Fail(const std::string& why) { return Fail(why.c_str()); }

// What the probe is doing now, for the watchdog's message.
inline std::atomic<const char*> currentStep{"starting"};

inline void Step(const char* what) { currentStep = what; }

// A case still running after `limit` counts as hung: the process prints "hung: <step>" and ends
// with status 3, long before the runner's own limit.
inline void StartWatchdog(std::chrono::seconds limit) {
    std::thread([limit] {
        std::this_thread::sleep_for(limit);
        const std::string line = std::string("hung: ") + currentStep.load() + "\n";
        std::fflush(stdout);
        if (write(STDOUT_FILENO, line.data(), line.size()) < 0) {
            // nothing left to tell
        }
        _exit(3);
    }).detach();
}

// A probe's main: runs the case named by the first argument under the watchdog and prints "done"
// when it passed; the case's status is the probe's.
inline int RunCaseMain(int argc, char** argv, std::chrono::seconds limit, int (*run)(const std::string&)) {
    StartWatchdog(limit);
    const int result = run(argc > 1 ? argv[1] : "");
    if (result == 0) {
        std::puts("done");
    }
    return result;
}

}  // namespace probe
