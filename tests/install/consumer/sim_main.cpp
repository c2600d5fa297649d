// An outside program that drives the installed simulated world through tarvex2/sim.h while it
// uses vireon_core: it links both libraries, the way the README builds it.
#include <vireon/vireon.h>

#include <tarvex2/sim.h>

#include <cstdio>
#include <string>

int main() {
    const char* const device = "Harlok-21000001";  // of the default world
    try {
        Vireon::Cam cam;
        cam.Connect("21000001");
        TARVEX2::Sim::Unplug(device);
        const std::string removed = cam.GetPnPEvent(5000).GetName().c_str();
        TARVEX2::Sim::Replug(device);
        if (removed != "DeviceRemoved") {
            std::fprintf(stderr, "no \"DeviceRemoved\" after the unplug: '%s'\n", removed.c_str());
            return 1;
        }
    } catch (const Vireon::ZylException& e) {
        std::fprintf(stderr, "error: %s\n", e.GetDescription());
        return 1;
    }
    return 0;
}
