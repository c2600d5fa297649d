// Started by exit_test with the name of a case: main returns while the library's end has slow work,
// and the end must keep its one deadline of 5 s, its own calls into the consumer library included.
// It prints "end: <ms>" (how long the library's end took, from main's return), the library's
// level-4 lines of the end ("left: ..."), what the plug-and-play callbacks did, and "done".
//
// close-<n>-<ms>:  n connected cameras whose Device::Close each take ms.
// unregister:      the loader's UnregisterPnPEvent takes 9 s.
// pnp-camera-<ms>, pnp-list-<ms>:  a camera's, or the camera list's, plug-and-play callback (a static
//                  object made before main) is inside a call of ms when main returns; after its pause
//                  it reads its own members and its camera. The call must be waited for within the
//                  deadline, and its object must not be destroyed under it.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/probe_world.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

namespace Sim = TARVEX2::Sim;
using probe::Fail;
using probe::WaitFor;

using Clock = std::chrono::steady_clock;

// Written with write(): the exit may be under way on another thread.
void Say(const std::string& line) {
    const std::string text = line + "\n";
    std::fflush(stdout);
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0) {
        // nothing left to tell
    }
}

class EndLines : public Vireon::ZylTraceCallback {
public:
    void LogCallback(Vireon::ZylString line) override {
        const std::string text = line.c_str();
        if (text.find("EndForProcess") != std::string::npos || text.find("ReleaseConsumerLibrary") != std::string::npos) {
            Say("left: " + text);
        }
    }
};

std::atomic<Clock::rep> mainReturned{0};

// Registered after the library's first use: runs before the library's end.
void MarkReturn() { mainReturned = Clock::now().time_since_epoch().count(); }

// Registered before the library's first use: runs after the library's end.
void ReportTheEnd() {
    const Clock::time_point returned{Clock::duration(mainReturned.load())};
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - returned);
    Say("end: " + std::to_string(took.count()));
}

// Never deleted, and reachable to the leak check: the end ends them.
std::vector<Vireon::Cam*>* const keptCameras = new std::vector<Vireon::Cam*>;

std::vector<Vireon::Cam*> ConnectAll(const std::vector<std::string>& serials) {
    std::vector<Vireon::Cam*> cameras;
    for (const std::string& serial : serials) {
        auto* camera = new Vireon::Cam;
        keptCameras->push_back(camera);
        camera->Connect(serial.c_str());
        cameras.push_back(camera);
    }
    return cameras;
}

std::atomic<bool> inCall{false};
std::atomic<Vireon::Cam*> watchedCamera{nullptr};

// A plug-and-play callback that pauses in its first call and then uses its own members.
class PausingCallback : public Vireon::ZylEventCallback {
public:
    ~PausingCallback() override {
        alive = false;
        name.clear();
    }
    void EventCallback(const Vireon::ZylEvent&) override {
        if (inCall.exchange(true)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause.load()));
        if (!alive.load()) {
            Say("the callback object was destroyed during its call");
            return;
        }
        if (Vireon::Cam* camera = watchedCamera.load()) {
            try {
                camera->IsOnline();
            } catch (const Vireon::ZylException&) {
            }
        }
        Say(name + " call returned");
    }
    std::atomic<int> pause{0};
    std::string name = "pnp";
    std::atomic<bool> alive{true};
};

// Static, made before main: destroyed after the library's end.
PausingCallback pausing;
EndLines endLines;

int ReturnWithSlowCloses(int cameras, int closeMs) {
    std::vector<std::string> serials;
    for (int i = 0; i < cameras; ++i) {
        serials.push_back("C" + std::to_string(i));
    }
    Sim::ResetWorld();
    const std::string interfaceId = Sim::AddInterface(Sim::AddProducer({}), {});
    for (const std::string& serial : serials) {
        Sim::DeviceSpec spec;
        spec.serial = serial;
        spec.sensorWidth = 64;
        spec.sensorHeight = 48;
        Sim::AddDevice(interfaceId, spec);
    }
    ConnectAll(serials);
    Sim::SlowCall("Device::Close", static_cast<uint32_t>(closeMs));
    return 0;
}

int ReturnWithSlowUnregister() {
    probe::BuildWorld("U1");
    ConnectAll({"U1"});
    Sim::SlowCall("Interface::UnregisterPnPEvent", 9000);
    return 0;
}

int ReturnDuringPnPCall(bool list, int pauseMs) {
    const std::string id = probe::BuildWorld("P1");
    pausing.pause = pauseMs;
    pausing.name = list ? "list" : "camera";
    Vireon::Cam* camera = ConnectAll({"P1"}).front();
    watchedCamera = camera;
    if (list) {
        Vireon::CamInfoList::Get().EnablePnPEventCallback(pausing);
    } else {
        camera->EnablePnPEventCallback(pausing);
    }
    Sim::Unplug(id);
    if (!WaitFor([] { return inCall.load(); })) {
        return Fail("the plug-and-play callback was never called");
    }
    return 0;
}

int Run(const std::string& scenario) {
    if (scenario.rfind("close-", 0) == 0) {
        const std::size_t dash = scenario.find('-', 6);
        return ReturnWithSlowCloses(std::stoi(scenario.substr(6, dash - 6)), std::stoi(scenario.substr(dash + 1)));
    }
    if (scenario == "unregister") {
        return ReturnWithSlowUnregister();
    }
    if (scenario.rfind("pnp-camera-", 0) == 0) {
        return ReturnDuringPnPCall(false, std::stoi(scenario.substr(11)));
    }
    if (scenario.rfind("pnp-list-", 0) == 0) {
        return ReturnDuringPnPCall(true, std::stoi(scenario.substr(9)));
    }
    return Fail("unknown case");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    std::atexit(ReportTheEnd);
    Vireon::ZylTrace trace;
    trace.EnableLogCallback(endLines);
    const int status = Run(scenario);
    std::atexit(MarkReturn);
    if (status == 0) {
        Say("done");
    }
    return status;
}
