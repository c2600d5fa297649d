#pragma once

// The probe programs' side of probe_process.h: small simulated worlds, deadline-bound waits and the
// exit status of a failed case.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tarvex2/sim.h"

namespace probe {

// A world of small cameras on one interface; returns their device ids in the order of the serials.
inline std::vector<std::string> BuildWorldOf(const std::vector<const char*>& serials,
                                             double frameRate = 30.0) {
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
    return BuildWorldOf({serial}, frameRate).front();
}

inline bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Says why the case failed; the probe's exit status.
inline int Fail(const char* why) {
    std::puts(why);
    return 2;
}

}  // namespace probe
