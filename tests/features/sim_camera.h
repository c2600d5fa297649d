/*
 * Test helpers that set up one simulated camera and a connector for feature tests. IntegerNode and
 * TypedNode build node specs, SimCamera places them on a device in a freshly reset simulator world
 * and opens it, and a feature list's Connect later binds to that node map through a
 * CountingConnector. SimCamera resets the world and clears faults both when it is built and when
 * it is destroyed, so each fixture starts and ends with an empty simulator. Value and SetValue
 * read and write nodes by device id, bypassing features, so tests can set up or check node state
 * directly.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera/CameraConnector.h"
#include "feature/FeatureListInternal.h"
#include "tarvex2/tarvex2.h"
#include "tarvex2/sim.h"

// One simulated camera with extra nodes, opened so that its remote node map can be used.
class SimCamera {
public:
    // Each entry is created under the one before it: producer, then interface, then device. The
    // device is opened before its remote node list is taken, and that node map is what feature
    // lists connect to.
    explicit SimCamera(const std::vector<TARVEX2::Sim::NodeSpec>& nodes, const std::string& serial = "F1")
    {
        TARVEX2::Sim::ResetWorld();
        TARVEX2::Sim::ClearFaults();
        const std::string producer = TARVEX2::Sim::AddProducer({});
        const std::string interfaceId = TARVEX2::Sim::AddInterface(producer, {});
        TARVEX2::Sim::DeviceSpec spec;
        spec.serial = serial;
        spec.nodes = nodes;
        id = TARVEX2::Sim::AddDevice(interfaceId, spec);
        device = TARVEX2::Sim::FindDevice(id);
        device->Open();
        nodeMap = device->GetRemoteNodeList();
    }
    ~SimCamera()
    {
        TARVEX2::Sim::ClearFaults();
        TARVEX2::Sim::ResetWorld();
    }

    // Node goes through the opened node map. Value and SetValue go straight to the simulator by
    // device id, so they never pass through features, adjustment or the connector.
    TARVEX2::Node* Node(const std::string& name) const { return nodeMap->GetNode(name.c_str()); }
    std::string Value(const std::string& name) const { return TARVEX2::Sim::GetNodeValue(id, name); }
    void SetValue(const std::string& name, const std::string& value) const
    {
        TARVEX2::Sim::SetNodeValue(id, name, value);
    }

    std::string id;
    TARVEX2::Device* device = nullptr;
    TARVEX2::NodeMap* nodeMap = nullptr;
};

// A connector whose counted stop and start are the real ones, with the uncounted
// acquisition start and stop replaced by counters of a stream that runs at first.
class CountingConnector : public CameraConnector {
public:
    // The identity "HL-Cam(F1)" shows up in trace lines such as the adjustment lines checked in
    // the write tests. Setting connected to true lets bound features use the connector right away.
    CountingConnector()
    {
        SetIdentity("", "HL-Cam(F1)");
        connected = true;
    }

    // Returns false without counting when the stream is already running, so starts counts only
    // real transitions from stopped to running.
    bool StartAcquisition() override
    {
        if (running) {
            return false;
        }
        running = true;
        ++starts;
        return true;
    }

    // Mirrors StartAcquisition: a stop on a stream that is already stopped returns false and is
    // not counted.
    bool StopAcquisition() override
    {
        if (!running) {
            return false;
        }
        running = false;
        ++stops;
        return true;
    }

    // Starts as running, so the first write in synchronous mode counts a stop and then a start.
    bool running = true;
    int starts = 0;
    int stops = 0;
};

// All limits are passed as strings so that values at the int64 edges can be written exactly. The
// description, name + " description", appears in failure messages.
inline TARVEX2::Sim::NodeSpec IntegerNode(const std::string& name, const std::string& value, const std::string& min,
                                          const std::string& max, const std::string& inc)
{
    TARVEX2::Sim::NodeSpec spec;
    spec.name = name;
    spec.type = "IInteger";
    spec.value = value;
    spec.min = min;
    spec.max = max;
    spec.inc = inc;
    spec.description = name + " description";
    return spec;
}

// Leaves min, max and inc unset. Callers that need a range set them on the returned spec.
inline TARVEX2::Sim::NodeSpec TypedNode(const std::string& name, const std::string& type, const std::string& value)
{
    TARVEX2::Sim::NodeSpec spec;
    spec.name = name;
    spec.type = type;
    spec.value = value;
    spec.description = name + " description";
    return spec;
}
