/*
 * Test helpers that build a simulated world of producers, interfaces and cameras through the Sim
 * API, then find them again through the consumer API. A test creates a SimWorld so that faults,
 * the world and call counts are cleared both when it starts and when it ends. The static builders
 * return the ids Sim assigns, and those ids chain from producer to interface to device. After
 * building, DiscoverAll returns pointers to the devices held in each interface's device list,
 * keyed by device id.
 */
#pragma once

// Builds simulated worlds for the discovery tests and discovers them through the consumer API.

#include <map>
#include <string>
#include <vector>

#include "tarvex2/sim.h"
#include "tarvex2/tarvex2.h"

namespace discovery_test {

namespace Sim = TARVEX2::Sim;

// Starts every test on an empty world without faults, and leaves one behind.
class SimWorld {
public:
    SimWorld() { Reset(); }
    ~SimWorld() { Reset(); }
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

    // Faults are cleared first, then the world and the call counters, so the next test starts with
    // no injected failures and no counts left over from this one.
    static void Reset() {
        Sim::ClearFaults();
        Sim::ResetWorld();
        Sim::ResetCallCounts();
    }

    // Only the transport type is required; the vendor defaults to Harlok, and an empty path is
    // passed on as it is.
    static std::string Producer(const std::string& tlType, const std::string& vendor = "Harlok",
                                const std::string& path = "") {
        Sim::ProducerSpec spec;
        spec.tlType = tlType;
        spec.vendor = vendor;
        spec.path = path;
        return Sim::AddProducer(spec);
    }

    static std::string Interface(const std::string& producer, const std::string& displayName = "",
                                 const std::vector<Sim::SubnetSpec>& subnets = {}) {
        Sim::InterfaceSpec spec;
        spec.displayName = displayName;
        spec.subnets = subnets;
        return Sim::AddInterface(producer, spec);
    }

    // A USB camera leaves ip, mac and mask unset in the spec, and this is all that separates it
    // from a GigE camera.
    static std::string UsbCamera(const std::string& iface, const std::string& serial,
                                 const std::string& model = "HL-Cam") {
        Sim::DeviceSpec spec;
        spec.serial = serial;
        spec.model = model;
        return Sim::AddDevice(iface, spec);
    }

    static std::string GevCamera(const std::string& iface, const std::string& serial, const std::string& ip,
                                 const std::string& mac, const std::string& mask = "255.255.255.0") {
        Sim::DeviceSpec spec;
        spec.serial = serial;
        spec.ip = ip;
        spec.mac = mac;
        spec.subnetMask = mask;
        return Sim::AddDevice(iface, spec);
    }
};

// Fills only name, type and value; every other NodeSpec field keeps its default.
inline Sim::NodeSpec NodeOf(const std::string& name, const std::string& type, const std::string& value) {
    Sim::NodeSpec spec;
    spec.name = name;
    spec.type = type;
    spec.value = value;
    return spec;
}

// Opens every producer and interface and refreshes every device list, as a rescan would, so that
// the interfaces' device selectors know their devices. Returns the devices by id.
inline std::map<std::string, TARVEX2::Device*> DiscoverAll() {
    std::map<std::string, TARVEX2::Device*> devices;
    TARVEX2::SystemList* systems = TARVEX2::SystemList::GetInstance();
    // The system list is refreshed first so that producers added since the previous call are in
    // it.
    systems->Refresh();
    for (TARVEX2::System& system : *systems) {
        // Opens only what is not open yet, so calling DiscoverAll twice in one test does not open
        // a system or interface a second time.
        if (!system.IsOpen()) {
            system.Open();
        }
        TARVEX2::InterfaceList* interfaces = system.GetInterfaces();
        interfaces->Refresh(1);
        for (TARVEX2::Interface& iface : *interfaces) {
            if (!iface.IsOpen()) {
                iface.Open();
            }
            TARVEX2::DeviceList* list = iface.GetDevices();
            list->Refresh(350);
            for (TARVEX2::Device& device : *list) {
                // Keyed by the device id text, so two devices reporting the same id leave only the
                // last one found.
                devices[device.GetID().str()] = &device;
            }
        }
    }
    return devices;
}

}  // namespace discovery_test
