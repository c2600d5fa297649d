// Started by end_test with the name of a case. The probe begins the process's end itself, as the
// exiting thread does first, and stands in for that thread before it reaches the device loader; it
// prints "done" when the case passed, and ends at once (the end it began is not carried out here).
//
// poll-thread:  the application drops its camera while the plug-and-play poll thread switches it
//               offline, so the switch holds the camera's last reference; the end begins and the
//               switch goes on: the camera ends on the poll thread, and its let-go of the loader is
//               the last. The loader must not retire there (its poll loop still runs inside its
//               watcher): it stays with the holder for the end, and the poll thread goes on polling.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "camera/probe_world.h"
#include "core/lifecycle/ProcessEnd.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/TARVEX2Interface.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

namespace Sim = TARVEX2::Sim;
using probe::Fail;
using probe::WaitFor;

constexpr const char* kSerial = "E1";

std::atomic<bool> switching{false};
std::atomic<bool> goOn{false};

// Holds the poll thread inside the offline switch until the end has begun.
class HoldTheSwitch : public Vireon::ZylTraceCallback {
public:
    void LogCallback(Vireon::ZylString line) override {
        if (std::string(line.c_str()).find("CameraConnector::GoOffline") == std::string::npos ||
            switching.exchange(true)) {
            return;
        }
        WaitFor([] { return goOn.load(); });
    }
};

[[noreturn]] void EndHere(int status) {
    std::fflush(stdout);
    _exit(status);
}

int LastDropOnThePollThread(const std::string& id) {
    static HoldTheSwitch hold;
    Vireon::ZylTrace trace;
    trace.EnableLogCallback(hold);
    auto* cam = new Vireon::Cam;
    cam->Connect(kSerial);
    const std::weak_ptr<CTarvex2Loader> loader = TARVEX2Interface::GetInstance().GetActiveLoader();
    Sim::Unplug(id);
    if (!WaitFor([] { return switching.load(); })) {
        return Fail("the camera was never switched offline");
    }
    delete cam;
    ProcessEnd::Begin();
    goOn = true;
    // Once the camera has ended, the holder's reference is the loader's only one.
    if (!WaitFor([&] { return loader.use_count() <= 1; })) {
        return Fail("the camera never ended on the poll thread");
    }
    const std::uint64_t polls = Sim::CallCount("Interface::GetPnPEvent");
    if (!WaitFor([&] { return Sim::CallCount("Interface::GetPnPEvent") >= polls + 3; })) {
        return Fail("the poll thread stopped polling");
    }
    if (loader.expired() || TARVEX2Interface::GetInstance().GetActiveLoader().expired()) {
        return Fail("the loader did not stay with the holder for the end");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    probe::StartWatchdog(std::chrono::seconds(40));
    const std::string scenario = argc > 1 ? argv[1] : "";
    const std::string id = probe::BuildWorld(kSerial);
    int status = 2;
    if (scenario == "poll-thread") {
        status = LastDropOnThePollThread(id);
    } else {
        status = Fail("unknown case");
    }
    if (status == 0) {
        std::puts("done");
    }
    EndHere(status);
}
