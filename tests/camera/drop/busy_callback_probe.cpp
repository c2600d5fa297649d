// Started by drop_test with the name of a case: the application lets go of the last holder of a
// streaming camera while its image callback is running, then destroys the callback object, for a
// number of rounds. The drop must wait for the running call: no call may run on past the callback
// object's destruction, and none may start after the drop returned. Prints "done" when every round
// held; under a sanitizer it must do so without a report.
//
// scope:   the README's pattern: the callback object declared before the camera in one scope, which
//          the application leaves.
// thread:  the camera in a std::shared_ptr whose last copy goes on another application thread.
// utils:   the camera object goes first; its utilities, the last holder, go next.
// event:   the camera's own device-event callback deletes the camera and the callback object, then
//          connects the camera again.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "camera/probe_world.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

namespace Sim = TARVEX2::Sim;
using probe::Fail;
using probe::WaitFor;

constexpr const char* kSerial = "B1";
constexpr const char* kEvent = "FrameStart";
// Enough rounds to meet a call under way every time, few enough for a short probe under a sanitizer.
constexpr int kRounds = 20;

std::atomic<int> running{0};       // calls under way
std::atomic<bool> dropped{false};  // the round's drop has returned
std::atomic<int> ranPast{0};       // callback objects destroyed while a call was under way
std::atomic<int> startedLate{0};   // calls that started after their round's drop

// Works a while on every image. Only globals are touched: a faulty drop leaves this call running
// on a destroyed object, and the check must not read it.
class SlowWork : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override {
        if (dropped.load()) {
            ++startedLate;
        }
        ++running;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        --running;
    }
    ~SlowWork() override {
        if (running.load() > 0) {
            ++ranPast;
        }
    }
};

// Declared between the callback object and the camera: marks the drop right after ~Cam.
struct MarkDropped {
    ~MarkDropped() { dropped = true; }
};

bool CallUnderWay() {
    return WaitFor([] { return running.load() > 0; });
}

int ScopeRound() {
    SlowWork work;
    MarkDropped mark;
    Vireon::Cam cam;
    cam.Connect(kSerial);
    cam.EnableImageCallback(work);
    return CallUnderWay() ? 0 : Fail("no image callback");
}

int ThreadRound() {
    auto work = std::make_unique<SlowWork>();
    auto cam = std::make_shared<Vireon::Cam>();
    cam->Connect(kSerial);
    cam->EnableImageCallback(*work);
    if (!CallUnderWay()) {
        return Fail("no image callback");
    }
    std::thread([last = std::move(cam)]() mutable {
        last.reset();
        dropped = true;
    }).join();
    work.reset();
    return 0;
}

int UtilsRound() {
    auto work = std::make_unique<SlowWork>();
    auto cam = std::make_unique<Vireon::Cam>();
    cam->Connect(kSerial);
    cam->EnableImageCallback(*work);
    auto utils = std::make_unique<Vireon::CamUtils>(cam->GetUtils());
    cam.reset();
    // The utilities keep the camera streaming into the callback.
    if (!CallUnderWay()) {
        return Fail("no image callback");
    }
    utils.reset();
    dropped = true;
    work.reset();
    return 0;
}

std::atomic<Vireon::Cam*> eventCamera{nullptr};
std::atomic<SlowWork*> eventWork{nullptr};
std::atomic<Vireon::Cam*> connectedAgain{nullptr};

class DropOnEvent : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent& event) override {
        if (std::string(event.GetName().c_str()) != kEvent) {
            return;
        }
        Vireon::Cam* cam = eventCamera.exchange(nullptr);
        if (cam == nullptr) {
            return;
        }
        delete cam;
        dropped = true;
        delete eventWork.exchange(nullptr);
        auto* again = new Vireon::Cam;
        try {
            again->Connect(kSerial);
        } catch (const Vireon::ZylException&) {
        }
        connectedAgain = again;
    }
};

// Lives as long as the process: the dispatch thread calls it.
DropOnEvent dropOnEvent;

int EventRound(const std::string& id) {
    auto work = std::make_unique<SlowWork>();
    auto cam = std::make_unique<Vireon::Cam>();
    cam->Connect(kSerial);
    cam->EnableImageCallback(*work);
    cam->EnableEvent(kEvent, 10);
    cam->EnableEventCallback(dropOnEvent, kEvent);
    if (!CallUnderWay()) {
        return Fail("no image callback");
    }
    // Armed only now: the camera's frames fire this event too.
    eventWork = work.release();
    eventCamera = cam.release();
    Sim::FireDeviceEvent(id, kEvent, 0x9002);
    if (!WaitFor([] { return connectedAgain.load() != nullptr; })) {
        return Fail("the event callback never dropped the camera");
    }
    const std::unique_ptr<Vireon::Cam> again(connectedAgain.exchange(nullptr));
    return again->IsConnected() ? 0 : Fail("the event callback could not connect the camera again");
}

int Round(const std::string& scenario, const std::string& id) {
    if (scenario == "scope") {
        return ScopeRound();
    }
    if (scenario == "thread") {
        return ThreadRound();
    }
    if (scenario == "utils") {
        return UtilsRound();
    }
    if (scenario == "event") {
        return EventRound(id);
    }
    return Fail("unknown case");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    const std::string id = probe::BuildWorld(kSerial, 500.0);
    for (int round = 0; round < kRounds; ++round) {
        dropped = false;
        const int status = Round(scenario, id);
        if (status != 0) {
            return status;
        }
        // A call that a faulty drop left running ends before the next round.
        if (!WaitFor([] { return running.load() == 0; })) {
            return Fail("an image callback call never ended");
        }
    }
    if (ranPast.load() > 0 || startedLate.load() > 0) {
        std::printf(
            "%d of %d callback objects destroyed under a running call; %d calls started after the drop\n",
            ranPast.load(), kRounds, startedLate.load());
        return 2;
    }
    std::puts("done");
    return 0;
}
