// Started by exit_test: the application lets go of its camera while the plug-and-play thread is
// switching it offline, so the switch holds the camera's last reference, and the process exits
// while that switch is still running. The camera ends on the plug-and-play thread during the
// process's own teardown; the process must still end normally.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

std::mutex exitMutex;
std::condition_variable exitCondition;
bool exiting = false;
std::atomic<bool> switching{false};

// Holds the plug-and-play thread inside the offline switch until the process exits.
class HoldTheSwitch : public Vireon::ZylTraceCallback {
public:
    void LogCallback(Vireon::ZylString line) override {
        if (std::string(line.c_str()).find("CameraConnector::GoOffline") == std::string::npos ||
            switching.exchange(true)) {
            return;
        }
        std::unique_lock<std::mutex> lock(exitMutex);
        exitCondition.wait(lock, [] { return exiting; });
    }
};

HoldTheSwitch holdTheSwitch;

void ReleaseTheSwitch() {
    {
        std::lock_guard<std::mutex> lock(exitMutex);
        exiting = true;
    }
    exitCondition.notify_all();
}

}  // namespace

int main() {
    namespace Sim = TARVEX2::Sim;
    Sim::ResetWorld();
    const std::string interfaceId = Sim::AddInterface(Sim::AddProducer({}), {});
    Sim::DeviceSpec spec;
    spec.serial = "X1";
    spec.sensorWidth = 64;
    spec.sensorHeight = 48;
    const std::string id = Sim::AddDevice(interfaceId, spec);

    Vireon::ZylTrace trace;
    trace.EnableLogCallback(holdTheSwitch);
    {
        Vireon::Cam cam;
        cam.Connect("X1");
        Sim::Unplug(id);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!switching) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::puts("the camera was never switched offline");
                return 2;
            }
            std::this_thread::yield();
        }
    }
    std::atexit(ReleaseTheSwitch);
    std::puts("done");
    return 0;
}
