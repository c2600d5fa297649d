#pragma once

// Runs kestrovan_plugin in a solvane host on the simulated default camera world.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <solvane/host/Host.h>

#include "tarvex2/sim.h"

namespace plugintest {

using namespace std::chrono_literals;

constexpr auto kDeadline = 10000ms;
constexpr const char* kMonoSerial = "21000001";
constexpr const char* kMonoDeviceId = "Harlok-21000001";
constexpr const char* kNotConnected = "the device is not connected";

// A model with one Camera named "camera" and the given children (JSON array members).
inline std::string cameraModel(std::string_view identifier, std::string_view children = "") {
    std::string model = R"({"elements": [{"skill": "GenICam", "class": "Camera", "name": "camera", "config": {"cameraIdentifier": ")";
    model.append(identifier).append(R"("}, "children": [)").append(children).append("]}]}");
    return model;
}

inline solvane::model::Attribute attributeNamed(solvane::skill::Element& element, std::string_view name) {
    solvane::model::Attribute found;
    element.forEachAttribute([&](const solvane::model::Attribute& attribute) {
        if (attribute.name() != name) return false;
        found = attribute;
        return true;
    });
    return found;
}

inline std::unique_ptr<solvane::host::Host> startHost() {
    TARVEX2::Sim::ClearFaults();
    TARVEX2::Sim::LoadDefaultWorld();
    return std::make_unique<solvane::host::Host>(KESTROVAN_PLUGIN_MODULE);
}

}  // namespace plugintest
