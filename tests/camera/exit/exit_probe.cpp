// Started by exit_test with the name of a case: the process exits while the library's threads
// still have work, and must end normally (under AddressSanitizer: without a report). It prints
// "done" right before it exits.
//
// switch:    the application lets go of its camera while the plug-and-play thread is switching it
//            offline, so the switch holds the camera's last reference, and the process exits while
//            that switch is still running: the camera ends on the plug-and-play thread.
// leaked:    a connected, streaming camera that is never destroyed; main returns.
// exit:      exit() while a connected camera with an image callback lives in main's frame.
// callback:  exit() from inside the image callback.
// update:    exit() with a live camera that was in update mode and left it.
// replug:    exit() with a live camera whose device was unplugged and plugged in again.
// pnp:       exit() from a trace callback on the plug-and-play thread.
// receive:   exit() from a trace callback on the receive thread.
// event-ending:  a device-event callback drops its own camera, whose ending (on a thread of its
//            own) then joins the callback's dispatch thread, and calls exit() once that ending
//            is under way.
// trace-ending:  exit() from a trace callback on the thread that runs such an ending.
// The last two must not wait for the ending that waits for them, nor for their own thread: the
// probe reports an end that took 4 s or more (a deadline of 5 s ran out).
// trace-connect-<n>, trace-update-<n>:  exit() from the n-th feature list line that a Connect, or
//            the leaving of update mode, writes while it holds the camera's locks.
// trace-open:  exit() from the line of a failed device open, which a Connect writes inside its
//            search, holding the loader's rescan lock and its use of the consumer library: the end
//            must not wait for those holds of its own thread.
// drop-waits:  camera A's image callback drops camera B while B's device-event callback runs; the
//            drop waits for that call, which then calls exit(): the end must not wait for A's
//            image-callback thread, which waits for the exiting thread.
// global-map:  cameras in a global std::map, exit() from one's image callback: the map goes after
//            the end, on that callback's thread, and starts no thread then.
// dropped-in-the-end:  camera A's image callback calls exit(); while the end is held in its first
//            step (the watcher's, by a switch under way), the main thread deletes A's last object,
//            frees A's device-event callback object and lets more frames pass: no device-event
//            call may start on the freed object (a report under AddressSanitizer, else a line).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/probe_world.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

namespace Sim = TARVEX2::Sim;
using probe::EndHasBegun;
using probe::Fail;
using probe::WaitFor;

constexpr const char* kSerial = "X1";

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

// Notifies under the lock: the exit may destroy the condition once the switch has woken.
void ReleaseTheSwitch() {
    std::lock_guard<std::mutex> lock(exitMutex);
    exiting = true;
    exitCondition.notify_all();
}

class CountImages : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override { ++images; }
    std::atomic<int> images{0};
};

class ExitFromCallback : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override {
        std::puts("done");
        std::exit(0);
    }
};

// Ends the process from the first trace line that the given method writes, on whichever thread
// writes it.
class ExitFromTrace : public Vireon::ZylTraceCallback {
public:
    explicit ExitFromTrace(const char* method) : method(method) {}
    void LogCallback(Vireon::ZylString line) override {
        if (std::string(line.c_str()).find(method) != std::string::npos && !exited.exchange(true)) {
            std::puts("done");
            std::exit(0);
        }
    }

private:
    const char* method;
    std::atomic<bool> exited{false};
};

// When the process began to end, for the cases that check how long the end took.
std::atomic<std::chrono::steady_clock::time_point> exitBegan{std::chrono::steady_clock::time_point{}};

// Registered before the library's first use, so it runs after the library's end.
void CheckTheEndsLength() {
    const auto began = exitBegan.load();
    if (began != std::chrono::steady_clock::time_point{} &&
        std::chrono::steady_clock::now() - began >= std::chrono::seconds(4)) {
        std::puts("the end waited for a deadline");
    }
}

[[noreturn]] void TimedExit() {
    std::puts("done");
    std::fflush(stdout);
    exitBegan = std::chrono::steady_clock::now();
    std::exit(0);
}

// The camera whose device-event callback drops it; the callback's first call does so.
std::atomic<Vireon::Cam*> droppedCamera{nullptr};
// The dropped camera's ending runs: its connector gives up its lists on the ending's thread.
std::atomic<bool> endingRuns{false};

class WatchTheEnding : public Vireon::ZylTraceCallback {
public:
    explicit WatchTheEnding(bool exitThere) : exitThere(exitThere) {}
    void LogCallback(Vireon::ZylString line) override {
        if (!dropped.load() || std::this_thread::get_id() == dispatchThread.load() ||
            std::string(line.c_str()).find("Vireon::FeatureList::FeatureList") == std::string::npos ||
            endingRuns.exchange(true)) {
            return;
        }
        if (exitThere) {
            TimedExit();
        }
    }
    std::atomic<bool> dropped{false};
    std::atomic<std::thread::id> dispatchThread{};

private:
    bool exitThere;
};

class DropOwnCamera : public Vireon::ZylEventCallback {
public:
    explicit DropOwnCamera(WatchTheEnding& watcher, bool exitHere) : watcher(watcher), exitHere(exitHere) {}
    void EventCallback(const Vireon::ZylEvent&) override {
        Vireon::Cam* camera = droppedCamera.exchange(nullptr);
        if (camera == nullptr) {
            return;
        }
        watcher.dispatchThread = std::this_thread::get_id();
        watcher.dropped = true;
        delete camera;
        if (exitHere && WaitFor([] { return endingRuns.load(); })) {
            TimedExit();
        }
    }

private:
    WatchTheEnding& watcher;
    bool exitHere;
};

// The camera's ending runs on a thread of its own and joins the event callback's thread; the
// process ends in that callback (onDispatchThread) or in a trace line of the ending.
int ExitBesideAnEnding(bool onDispatchThread) {
    static WatchTheEnding watcher(!onDispatchThread);
    static DropOwnCamera dropper(watcher, onDispatchThread);
    Vireon::ZylTrace trace;
    trace.EnableLogCallback(watcher);
    auto* cam = new Vireon::Cam;
    cam->Connect(kSerial);
    cam->EnableEvent("FrameStart", 10);
    droppedCamera = cam;
    cam->EnableEventCallback(dropper, "FrameStart");
    WaitFor([] { return false; });
    return Fail("the process did not end beside the ending");
}

// Ends the process from the n-th trace line of `method` written once `armed` is set.
class ExitFromTraceWhenArmed : public Vireon::ZylTraceCallback {
public:
    ExitFromTraceWhenArmed(const char* method, int nth) : method(method), nth(nth) {}
    void LogCallback(Vireon::ZylString line) override {
        if (armed.load() && std::string(line.c_str()).find(method) != std::string::npos && ++seen == nth) {
            TimedExit();
        }
    }
    std::atomic<bool> armed{false};

private:
    const char* method;
    const int nth;
    std::atomic<int> seen{0};
};

int ExitFromATraceLineUnderTheLocks(bool inUpdateMode, int nth) {
    static ExitFromTraceWhenArmed exitFromTrace("Vireon::FeatureList::FeatureList", nth);
    Vireon::ZylTrace trace;
    trace.EnableLogCallback(exitFromTrace);
    Vireon::Cam cam;
    if (!inUpdateMode) {
        exitFromTrace.armed = true;
        cam.Connect(kSerial);
        return Fail("the connect wrote no feature list line");
    }
    cam.Connect(kSerial);
    Vireon::CamUtils utils = cam.GetUtils();
    utils.camUpdate.EnableUpdateMode(false);
    exitFromTrace.armed = true;
    utils.camUpdate.DisableUpdateMode();
    return Fail("leaving update mode wrote no feature list line");
}

int ExitFromTheLineOfAFailedOpen() {
    static ExitFromTraceWhenArmed exitFromTrace("CTarvex2Loader::ConnectDevice", 1);
    Vireon::ZylTrace trace;
    trace.EnableLogCallback(exitFromTrace);
    Sim::FailCall("Device::Open", 1);
    exitFromTrace.armed = true;
    Vireon::Cam cam;
    cam.Connect(kSerial);
    return Fail("the connect wrote no line of a failed open");
}

// Camera B's device-event callback runs and waits until A's image callback drops B; then, with
// that drop waiting for it, it ends the process.
std::atomic<Vireon::Cam*> cameraB{nullptr};
std::atomic<bool> bCallbackRuns{false};
std::atomic<bool> aDropsB{false};

class ExitOnceDropped : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent&) override {
        if (bCallbackRuns.exchange(true)) {
            return;
        }
        WaitFor([] { return aDropsB.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the drop waits for this call now
        TimedExit();
    }
};

class DropB : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override {
        if (!bCallbackRuns.load()) {
            return;
        }
        if (Vireon::Cam* b = cameraB.exchange(nullptr)) {
            aDropsB = true;
            delete b;
        }
    }
};

int ExitWhileADropWaitsForTheExitingThread() {
    probe::BuildWorld({kSerial, "X2"});
    static ExitOnceDropped exitOnceDropped;
    static DropB dropB;
    Vireon::Cam a;
    a.Connect(kSerial);
    auto* b = new Vireon::Cam;
    b->Connect("X2");
    b->EnableEvent("FrameStart", 10);
    cameraB = b;
    b->EnableEventCallback(exitOnceDropped, "FrameStart");
    a.EnableImageCallback(dropB);
    WaitFor([] { return false; });
    return Fail("the process did not end in the event callback");
}

// Made before main, so destroyed after the library's end.
std::map<std::string, Vireon::Cam> globalCameras;

int ExitWithCamerasInAGlobalMap() {
    probe::BuildWorld({kSerial, "X2"});
    static ExitFromCallback exitFromCallback;
    globalCameras[kSerial].Connect(kSerial);
    globalCameras["X2"].Connect("X2");
    globalCameras[kSerial].EnableImageCallback(exitFromCallback);
    WaitFor([] { return false; });
    return Fail("the callback never ran");
}

// A's device-event callback: a call that starts once it was freed is the fault.
std::atomic<bool> eventCallbackFreed{false};

class CountEvents : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent&) override {
        if (eventCallbackFreed.load()) {
            std::puts("a device-event call started after the drop");
        }
        ++calls;
    }
    std::atomic<int> calls{0};
};

std::atomic<bool> exitArmed{false};
std::atomic<bool> exitCalled{false};

class ExitWhenArmed : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override {
        if (exitArmed.load()) {
            exitCalled = true;
            TimedExit();
        }
    }
};

std::atomic<bool> endBegun{false};
std::atomic<bool> dropDone{false};

// Holds the plug-and-play thread inside an offline switch, and so the end's first step (the
// watcher's), until the drop is over. It asks whether the end has begun from there: a rescan needs
// the watcher's interface lock, which this thread holds.
class HoldTheEndsFirstStep : public Vireon::ZylTraceCallback {
public:
    void LogCallback(Vireon::ZylString line) override {
        if (std::string(line.c_str()).find("CameraConnector::GoOffline") == std::string::npos ||
            switching.exchange(true)) {
            return;
        }
        if (WaitFor([] { return exitCalled.load() && EndHasBegun(); })) {
            endBegun = true;
            WaitFor([] { return dropDone.load(); });
        }
    }
};

int DropWhileTheEndRuns(const std::vector<std::string>& ids) {
    static ExitWhenArmed exitWhenArmed;
    static CountImages clock;
    static HoldTheEndsFirstStep hold;
    Vireon::ZylTrace trace;
    trace.EnableLogCallback(hold);
    // Its offline switch holds the end's first step.
    Vireon::Cam held;
    held.Connect("X2");
    Vireon::Cam ticking;
    ticking.Connect("X3");
    ticking.EnableImageCallback(clock);
    auto* a = new Vireon::Cam;
    a->Connect(kSerial);
    auto* events = new CountEvents;
    a->EnableEvent("FrameStart", 10);
    a->EnableEventCallback(*events, "FrameStart");
    a->EnableImageCallback(exitWhenArmed);
    if (!WaitFor([&] { return events->calls.load() > 0; })) {
        return Fail("no device event");
    }
    Sim::Unplug(ids[1]);
    if (!WaitFor([] { return switching.load(); })) {
        return Fail("the camera was never switched offline");
    }
    exitArmed = true;
    if (!WaitFor([] { return endBegun.load(); })) {
        return Fail("the end never began");
    }
    delete a;
    delete events;
    eventCallbackFreed = true;
    // Frames go on meanwhile: a device-event call of A would start within them.
    const int seen = clock.images.load();
    if (!WaitFor([&] { return clock.images.load() >= seen + 20; })) {
        std::puts("no frames while the end was held");
    }
    dropDone = true;
    WaitFor([] { return false; });
    return Fail("the process did not end");
}

// Reachable from a global, so that the leak checker does not count it: the camera is left alive
// on purpose.
Vireon::Cam* leakedCamera = nullptr;

int Done() {
    std::puts("done");
    std::fflush(stdout);
    std::exit(0);
}

int EndingOnThePlugAndPlayThread(const std::string& id) {
    Vireon::ZylTrace trace;
    trace.EnableLogCallback(holdTheSwitch);
    {
        Vireon::Cam cam;
        cam.Connect(kSerial);
        Sim::Unplug(id);
        if (!WaitFor([] { return switching.load(); })) {
            return Fail("the camera was never switched offline");
        }
    }
    std::atexit(ReleaseTheSwitch);
    std::puts("done");
    return 0;
}

int Leaked() {
    leakedCamera = new Vireon::Cam;
    leakedCamera->Connect(kSerial);
    if (leakedCamera->GetImage(20000).IsEmpty()) {
        return Fail("no image");
    }
    std::puts("done");
    return 0;
}

int ExitWithALiveCamera() {
    Vireon::Cam cam;
    CountImages counter;
    cam.Connect(kSerial);
    cam.EnableImageCallback(counter);
    if (!WaitFor([&] { return counter.images.load() > 0; })) {
        return Fail("no image");
    }
    return Done();
}

int ExitInsideTheCallback() {
    Vireon::Cam cam;
    ExitFromCallback exitFromCallback;
    cam.Connect(kSerial);
    cam.EnableImageCallback(exitFromCallback);
    WaitFor([] { return false; });
    return Fail("the callback never ran");
}

int ExitAfterUpdateMode() {
    Vireon::Cam cam;
    cam.Connect(kSerial);
    Vireon::CamUtils utils = cam.GetUtils();
    utils.camUpdate.EnableUpdateMode(false);
    utils.camUpdate.DisableUpdateMode();
    if (cam.GetImage(20000).IsEmpty()) {
        return Fail("no image after update mode");
    }
    return Done();
}

int ExitAfterAReplug(const std::string& id) {
    Vireon::Cam cam;
    cam.Connect(kSerial);
    Sim::Unplug(id);
    if (!WaitFor([&] { return !cam.IsOnline(); })) {
        return Fail("the camera never went offline");
    }
    Sim::Replug(id);
    if (!WaitFor([&] { return cam.IsOnline(); }) || cam.GetImage(20000).IsEmpty()) {
        return Fail("the camera never came back");
    }
    return Done();
}

int ExitOnTheThreadThatTraces(const char* method, const std::function<void()>& makeItTrace) {
    Vireon::Cam cam;
    cam.Connect(kSerial);
    ExitFromTrace exitFromTrace(method);
    Vireon::ZylTrace trace;
    trace.EnableLogCallback(exitFromTrace);
    makeItTrace();
    WaitFor([] { return false; });
    return Fail("the trace line never came");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    std::atexit(CheckTheEndsLength);
    const std::string id = probe::BuildWorld(kSerial);
    if (scenario == "switch") {
        return EndingOnThePlugAndPlayThread(id);
    }
    if (scenario == "leaked") {
        return Leaked();
    }
    if (scenario == "exit") {
        return ExitWithALiveCamera();
    }
    if (scenario == "callback") {
        return ExitInsideTheCallback();
    }
    if (scenario == "update") {
        return ExitAfterUpdateMode();
    }
    if (scenario == "replug") {
        return ExitAfterAReplug(id);
    }
    if (scenario == "pnp") {
        return ExitOnTheThreadThatTraces("PnpEventManager::UpdateDeviceState", [&] { Sim::Unplug(id); });
    }
    if (scenario == "receive") {
        Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
        return ExitOnTheThreadThatTraces("CameraConnector::ReceiveBuffer", [&] {
            Sim::FrameSpec frame;
            frame.incomplete = true;
            Sim::PushFrame(id, frame);
        });
    }
    if (scenario == "event-ending" || scenario == "trace-ending") {
        return ExitBesideAnEnding(scenario == "event-ending");
    }
    for (const char* prefix : {"trace-connect-", "trace-update-"}) {
        if (scenario.rfind(prefix, 0) == 0) {
            return ExitFromATraceLineUnderTheLocks(scenario.rfind("trace-update-", 0) == 0,
                                                   std::atoi(scenario.c_str() + std::string(prefix).size()));
        }
    }
    if (scenario == "trace-open") {
        return ExitFromTheLineOfAFailedOpen();
    }
    if (scenario == "drop-waits") {
        return ExitWhileADropWaitsForTheExitingThread();
    }
    if (scenario == "global-map") {
        return ExitWithCamerasInAGlobalMap();
    }
    if (scenario == "dropped-in-the-end") {
        return DropWhileTheEndRuns(probe::BuildWorld({kSerial, "X2", "X3"}, 500.0));
    }
    return Fail("unknown case");
}
