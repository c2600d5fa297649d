// An outside program that uses only the installed simulated world's control header.
#include <tarvex2/sim.h>

int main() {
    const char* const camera = "Harlok-21000001";  // of the default world
    TARVEX2::Sim::Unplug(camera);
    const bool away = !TARVEX2::Sim::IsPlugged(camera);
    TARVEX2::Sim::Replug(camera);
    return away && TARVEX2::Sim::IsPlugged(camera) ? 0 : 1;
}
