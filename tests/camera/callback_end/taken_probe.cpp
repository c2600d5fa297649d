// Started by callback_end_test with the name of a case "taken-<kind>-<end>": a call of the watched
// callback of that kind (camera A's "image", device-"event" or "pnp" callback, or the camera
// "list"'s plug-and-play callback) is busy when somebody else takes the callback out first, and
// then the application ends it itself and frees the callback object. The end must return only once
// that call is over, whoever took the callback out:
//
// drop-in-end:        camera C's image callback calls exit(); while the library's end stops camera
//                     A (and so takes A's callbacks out), main deletes A's last object.
// disable-in-end:     the same with the watched callback's disable instead of the delete.
// replace-vs-disable: one thread disables the watched callback while another enables a second
//                     one in its place; the enable's thread frees the watched object.
// disable-twice:      two threads disable the watched callback; the first to return frees it.
//
// A call still under way when the end returned prints a line (Release), and so does a call that
// finds its object freed; under AddressSanitizer that call reads freed memory. Prints "done" when
// no call was; the cases with exit() print it right before they exit.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "camera/callback_end/callback_kinds.h"
#include "camera/probe_world.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

namespace Sim = TARVEX2::Sim;
using probe::EndHasBegun;
using probe::Fail;
using probe::Step;
using probe::WaitFor;

constexpr const char* kA = "T1";
constexpr const char* kB = "T2";
constexpr const char* kC = "T3";
using callback_kinds::kEvent;
constexpr const char* kOtherEvent = "ExposureEnd";
constexpr std::chrono::seconds kCaseLimit{45};
constexpr int kRounds = 6;

// Writes a line at once, also while another thread runs the process's exit.
void Say(const std::string& text) {
    std::fflush(stdout);
    const std::string line = text + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0) {
        // nothing left to tell
    }
}

// What the watched callback does; only atomics, which the process's exit leaves in place.
std::atomic<int> running{0};         // calls under way
std::atomic<bool> callBegan{false};  // a call began since the flag was cleared
std::atomic<int> busyMs{150};        // how long each call works

constexpr std::uint64_t kAlive = 0x0A11CE5AFEC0FFEEull;

// The callback whose object the application frees once its end has returned. Every call checks the
// object's canary as it begins and as it ends: on a freed object that is a read of freed memory.
class Busy : public Vireon::ZylEventCallback, public Vireon::ZylImageCallback {
public:
    ~Busy() override { canary = 0; }
    void EventCallback(const Vireon::ZylEvent&) override { Work(); }
    void ImageCallback(const Vireon::Image&) override { Work(); }

private:
    void Work() {
        if (canary.load() != kAlive) {
            Say("a call began on a freed callback object");
        }
        ++running;
        callBegan = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(busyMs.load()));
        if (canary.load() != kAlive) {
            Say("a call ran on after its callback object was freed");
        }
        --running;
    }

    std::atomic<std::uint64_t> canary{kAlive};
};

// Takes the watched callback's place, or keeps a dispatcher going; never freed.
class Quiet : public Vireon::ZylEventCallback, public Vireon::ZylImageCallback {
public:
    void EventCallback(const Vireon::ZylEvent&) override {}
    void ImageCallback(const Vireon::Image&) override {}
};

Quiet replacement;
Quiet otherRegistration;

void CheckNothingRuns(const std::string& end) {
    if (running.load() > 0) {
        Say("a call was still running when the " + end + " returned");
    }
}

// Plug-and-play calls come with a device's removal and return.
void MakeCalls(const std::string& kind, const std::string& idA) {
    if (kind == "pnp" || kind == "list") {
        Sim::Unplug(idA);
        Sim::Replug(idA);
    }
}

// ---------------------------------------------------------------- during the process's end

std::atomic<bool> exitArmed{false};
std::atomic<bool> exitCalled{false};

// Camera C's image callback: ends the process once a call of the watched callback has begun.
class ExitWhileWatchedRuns : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override {
        if (exitArmed.load() && callBegan.load() && running.load() > 0 && !exitCalled.exchange(true)) {
            std::puts("done");
            std::fflush(stdout);
            std::exit(0);
        }
    }
};

ExitWhileWatchedRuns exiter;
// Reachable from globals, so that the leak checker does not count them: the process ends with them.
Vireon::Cam* endedCameraA = nullptr;
Vireon::Cam* exitingCameraC = nullptr;

std::atomic<bool> mainChecked{false};

// Registered before the library's first use, so it runs once the library's end is over: the
// process lives on until main has checked, also when the end itself waits for no call of the
// watched callback (the plug-and-play dispatchers are not the end's to stop).
void AwaitMainsCheck() {
    WaitFor([] { return mainChecked.load(); }, std::chrono::seconds(10));
}

int DuringTheEnd(const std::string& kind, bool drop, const std::string& idA) {
    std::atexit(AwaitMainsCheck);
    busyMs = 200;
    // A first: the end's step for it comes soon after the end has begun.
    endedCameraA = new Vireon::Cam;
    Vireon::Cam* cameraA = endedCameraA;
    cameraA->Connect(kA);
    cameraA->EnableEvent(kEvent, 10);
    exitingCameraC = new Vireon::Cam;
    exitingCameraC->Connect(kC);
    auto* watched = new Busy;
    callback_kinds::Enable(*cameraA, *watched, *watched, kind);
    callBegan = false;
    exitArmed = true;
    exitingCameraC->EnableImageCallback(exiter);
    MakeCalls(kind, idA);
    Step("waiting for the exit");
    if (!WaitFor([] { return exitCalled.load(); })) {
        return Fail("the watched callback never ran");
    }
    if (!WaitFor(EndHasBegun)) {
        return Fail("the end never began");
    }
    // Meanwhile the end's step for camera A takes its callbacks out and waits for the call.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (drop) {
        endedCameraA = nullptr;
        delete cameraA;
        CheckNothingRuns("drop");
    } else {
        callback_kinds::Disable(*cameraA, kind);
        CheckNothingRuns("disable");
    }
    delete watched;
    // A call that a faulty end left running ends on the freed object meanwhile.
    WaitFor([] { return running.load() == 0; });
    mainChecked = true;
    Step("waiting for the process to end");
    WaitFor([] { return false; });
    return Fail("the process did not end");
}

// ---------------------------------------------------------------- two ends at once

// Starts `second` on a thread once `first` runs on another; in odd rounds a moment later, so that
// the first has taken the callback out by then.
void Together(int round, const std::function<void()>& first, const std::function<void()>& second) {
    std::atomic<bool> firstStarted{false};
    std::thread one([&] {
        firstStarted = true;
        first();
    });
    WaitFor([&] { return firstStarted.load(); });
    if (round % 2 == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::thread two(second);
    one.join();
    two.join();
}

int TwoEndsRound(const std::string& kind, const std::string& end, int round, Vireon::Cam& cameraA,
                 const std::string& idA) {
    std::atomic<Busy*> watched{new Busy};
    callback_kinds::Enable(cameraA, *watched.load(), *watched.load(), kind);
    MakeCalls(kind, idA);
    if (!WaitFor([] { return running.load() > 0; })) {
        return Fail("the watched callback never ran");
    }
    // Whoever returns first frees the object; the end checked is the one that frees it.
    auto freeAfter = [&](const std::string& what) {
        if (Busy* object = watched.exchange(nullptr)) {
            CheckNothingRuns(what);
            delete object;
        }
    };
    if (end == "replace-vs-disable") {
        Together(
            round, [&] { callback_kinds::Disable(cameraA, kind); },
            [&] {
                callback_kinds::Enable(cameraA, replacement, replacement, kind);
                freeAfter("replacing enable");
            });
    } else {
        Together(
            round,
            [&] {
                callback_kinds::Disable(cameraA, kind);
                freeAfter("first disable");
            },
            [&] {
                callback_kinds::Disable(cameraA, kind);
                freeAfter("second disable");
            });
    }
    delete watched.exchange(nullptr);
    callback_kinds::Disable(cameraA, kind);
    // A call that a faulty end left running ends before the next round.
    return WaitFor([] { return running.load() == 0; }) ? 0 : Fail("a callback call never ended");
}

int TwoEnds(const std::string& kind, const std::string& end, const std::string& idA) {
    Vireon::Cam cameraA;
    cameraA.Connect(kA);
    cameraA.EnableEvent(kEvent, 10);
    // Keep the dispatchers going: another device-event name, another camera's plug-and-play callback.
    cameraA.EnableEventCallback(otherRegistration, kOtherEvent);
    Vireon::Cam cameraB;
    cameraB.Connect(kB);
    cameraB.EnablePnPEventCallback(otherRegistration);
    busyMs = 150;
    Step("ending the watched callback twice at once");
    for (int round = 0; round < kRounds; ++round) {
        const int status = TwoEndsRound(kind, end, round, cameraA, idA);
        if (status != 0) {
            return status;
        }
    }
    return 0;
}

int Run(const std::string& scenario) {
    const std::vector<std::string> ids = probe::BuildWorld({kA, kB, kC}, 200.0);
    const std::string prefix = "taken-";
    if (scenario.rfind(prefix, 0) != 0) {
        return Fail("unknown case");
    }
    const std::string rest = scenario.substr(prefix.size());
    const std::string kind = rest.substr(0, rest.find('-'));
    const std::string end = rest.find('-') == std::string::npos ? "" : rest.substr(rest.find('-') + 1);
    if (kind != "image" && kind != "event" && kind != "pnp" && kind != "list") {
        return Fail("unknown case");
    }
    if (end == "drop-in-end" && kind != "list") {
        return DuringTheEnd(kind, true, ids[0]);
    }
    if (end == "disable-in-end") {
        return DuringTheEnd(kind, false, ids[0]);
    }
    if (end == "replace-vs-disable" || end == "disable-twice") {
        return TwoEnds(kind, end, ids[0]);
    }
    return Fail("unknown case");
}

}  // namespace

int main(int argc, char** argv) { return probe::RunCaseMain(argc, argv, kCaseLimit, &Run); }
