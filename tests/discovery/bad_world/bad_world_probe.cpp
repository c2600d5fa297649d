// Started by bad_world_test with TARVEX2_SIM_WORLD naming a world file: lists the cameras and
// connects one, printing what each step raised. A crash or an escaping exception of another
// kind ends the process with a status that the test reports.

#include <iostream>

#include "vireon/vireon.h"

int main(int argc, char** argv) {
    const char* identifier = argc > 1 ? argv[1] : "";
    try {
        const std::uint64_t count = Vireon::CamInfoList::Get().size();
        std::cout << "list: " << count << " cameras\n";
    } catch (const Vireon::ZylException& e) {
        std::cout << "list: " << e.GetDescription() << "\n";
    }
    try {
        Vireon::Cam cam;
        cam.Connect(identifier);
        std::cout << "connect: connected to " << cam.GetInfo().GetSerialNumber().c_str() << "\n";
    } catch (const Vireon::ZylException& e) {
        std::cout << "connect: " << e.GetDescription() << "\n";
    }
    // A second attempt meets the same failure: nothing half-built stays behind.
    try {
        Vireon::CamInfoList::Get().Refresh();
        std::cout << "again: listed\n";
    } catch (const Vireon::ZylException& e) {
        std::cout << "again: " << e.GetDescription() << "\n";
    }
    return 0;
}
