// Camera identifiers from the application: classified as addresses, packed, and matched against
// GigE Vision and USB3 Vision cameras, including the ranking among several matches.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "discovery/AddressText.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/DeviceMatcher.h"
#include "discovery/sim_world.h"

namespace {

namespace Sim = TARVEX2::Sim;
using discovery_test::SimWorld;

// Builds one simulated world. It has a GigE Vision interface with two subnets and one camera in
// each, and a USB3 Vision interface with two cameras. Every device that discovery reports is then
// collected.
struct Cameras {
    Cameras() {
        SimWorld::Reset();
        const std::string gev = SimWorld::Interface(SimWorld::Producer("GEV"), "eth0",
                                                    {{"192.168.1.1", "255.255.255.0"}, {"10.0.0.1", "255.0.0.0"}});
        SimWorld::GevCamera(gev, "500", "192.168.1.20", "00:30:53:0A:0B:0C");
        SimWorld::GevCamera(gev, "501", "10.1.2.3", "00:30:53:0A:0B:0D", "255.0.0.0");
        const std::string usb = SimWorld::Interface(SimWorld::Producer("U3V"), "Usb Hub");
        Sim::DeviceSpec named;
        named.serial = "300";
        named.model = "M1";
        named.guid = "GUID-300";
        named.portId = "port-7";
        named.userId = "192.168.1.20";
        Sim::AddDevice(usb, named);
        SimWorld::UsbCamera(usb, "30", "M1");
        // The set holds each device pointer once, even if discovery lists a device under several
        // keys.
        for (const auto& entry : discovery_test::DiscoverAll()) {
            devices.insert(entry.second);
        }
    }

    std::set<TARVEX2::Device*> devices;
    CTarvex2Loader loader;
    DeviceMatcher matcher;
};

// The world is a function-local static: it is built on the first call and reused by every input,
// so SimWorld::Reset runs once per process.
Cameras& World() {
    static Cameras cameras;
    return cameras;
}

}  // namespace

// Builds the world before any input runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string identifier(reinterpret_cast<const char*>(data), size);
    Cameras& world = World();

    ClassifyAddress(identifier);
    // Four separators times two bases: each input is packed eight ways.
    for (const char separator : {'.', ':', '-', '_'}) {
        for (const int base : {10, 16}) {
            PackAddress(identifier, separator, base);
        }
    }
    // The identifier is set once, then each device in turn; the match results are discarded.
    world.matcher.SetIdentifier(identifier);
    for (TARVEX2::Device* device : world.devices) {
        world.matcher.SetDevice(device);
        world.matcher.MatchAddress();
        world.matcher.MatchAny();
    }
    // The matcher's device pointer is cleared before the loader searches the whole device set at
    // once.
    world.matcher.SetDevice(nullptr);
    world.loader.FindMatchingDevice(identifier, world.devices);
    return 0;
}
