// Started by callback_end_test with the name of a case: once the last object of a camera is gone, or
// once a callback's disable has returned, no call of that callback may start, on any thread, and a
// call under way must have returned. Every case frees the callback object right after the drop or the
// disable and counts the calls that started afterwards. Prints "done" when none did; under a
// sanitizer it must do so without a report.
//
// <kind>-of-dropped-<where>: camera A's callback of that kind (device "event", "image" or "pnp") is
//     busy in every round when A's last object goes (a plug-and-play call is made by unplugging and
//     replugging A's device). "app": the application drops A on its own thread;
//     "b-image", "b-event": camera B's image or device-event callback drops A.
// pnp-enabled-before-connect: a plug-and-play callback enabled on an unconnected camera, which then
//     connects X1: it gets X1's events only, and none after its disable.
// pnp-after-reconnect: enabled while connected to X1, the camera then reconnected to Y1: it gets Y1's
//     events only, and none after its disable.
// disable-in-all-names-callback: the callback for all device-event names disables the callback of the
//     event's own name; that one is not called for the event under way.
// replaced-<kind>-<end>: a call of the watched callback of that kind ("image", device "event", the
//     camera's "pnp", the camera "list"'s plug-and-play) is busy when another callback replaces it
//     on the same key, while another registration keeps the same dispatcher going (another event
//     name, another camera's plug-and-play callback). The watched one is freed once the "replace",
//     the "disable" that follows it, or camera A's last "drop" has returned. "inside": the watched
//     callback replaces itself from inside a call; that enable returns at once, and no call follows.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/callback_end/callback_kinds.h"
#include "camera/camera_test_world.h"
#include "camera/probe_world.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

namespace Sim = TARVEX2::Sim;
using probe::Fail;
using probe::Step;
using probe::WaitFor;

constexpr const char* kFirst = "E1";
constexpr const char* kSecond = "E2";
constexpr const char* kThird = "E3";
using callback_kinds::kEvent;
// Enough rounds to meet a call under way nearly every time, few enough for a sanitizer build.
constexpr int kRounds = 12;
constexpr std::chrono::seconds kCaseLimit{45};

// What the watched callback saw. Only globals: a faulty drop leaves calls on a freed object.
std::atomic<int> running{0};       // calls under way
std::atomic<int> calls{0};         // calls so far
std::atomic<bool> ended{false};    // the drop or the disable has returned
std::atomic<int> startedLate{0};   // calls that started after it
std::atomic<int> ranPast{0};       // callback objects freed while a call was under way
std::atomic<int> busyMs{2};        // how long each call works
std::mutex seenMutex;
std::vector<std::string> seenDevices;  // device ids of the plug-and-play events it got
// Set for one call: the watched callback replaces itself from inside that call.
std::atomic<bool> replaceInside{false};
std::function<void()> replaceFromInside;

// The callback whose end is watched; busy for a moment in every call, so that a drop meets one.
class Watched : public Vireon::ZylEventCallback, public Vireon::ZylImageCallback {
public:
    void EventCallback(const Vireon::ZylEvent& event) override {
        {
            std::lock_guard<std::mutex> lock(seenMutex);
            seenDevices.emplace_back(event.GetCameraId().c_str());
        }
        Work();
    }
    void ImageCallback(const Vireon::Image&) override { Work(); }
    ~Watched() override {
        if (running.load() > 0) {
            ++ranPast;
        }
    }

private:
    static void Work() {
        if (ended.load()) {
            ++startedLate;
        }
        ++running;
        ++calls;
        if (replaceInside.exchange(false)) {
            replaceFromInside();
            ended = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(busyMs.load()));
        --running;
    }
};

void StartWatching() {
    ended = false;
    calls = 0;
    std::lock_guard<std::mutex> lock(seenMutex);
    seenDevices.clear();
}

std::vector<std::string> SeenDevices() {
    std::lock_guard<std::mutex> lock(seenMutex);
    return seenDevices;
}

int Verdict(const std::string& what) {
    if (startedLate.load() > 0 || ranPast.load() > 0) {
        std::printf("%d calls started after %s returned; %d callback objects freed under a running call\n",
                    startedLate.load(), what.c_str(), ranPast.load());
        return 2;
    }
    return 0;
}

// ---------------------------------------------------------------- drops

std::atomic<Vireon::Cam*> toDrop{nullptr};
std::atomic<Watched*> toFree{nullptr};
std::atomic<bool> dropDone{false};

// Camera B's callback: drops camera A's last object when asked, then frees A's callback object.
class DropperOfA : public Vireon::ZylEventCallback, public Vireon::ZylImageCallback {
public:
    void EventCallback(const Vireon::ZylEvent&) override { DropIfAsked(); }
    void ImageCallback(const Vireon::Image&) override { DropIfAsked(); }

private:
    static void DropIfAsked() {
        Vireon::Cam* camera = toDrop.exchange(nullptr);
        if (camera == nullptr) {
            return;
        }
        delete camera;
        ended = true;
        delete toFree.exchange(nullptr);
        dropDone = true;
    }
};

DropperOfA dropper;

struct DropCase {
    std::string kind;   // A's watched callback: "event", "image" or "pnp"
    std::string where;  // "app", "b-image" or "b-event"
};

void Enable(Vireon::Cam& camera, Watched& watched, const std::string& kind) {
    if (kind == "event") {
        camera.EnableEvent(kEvent, 10);
        camera.EnableEventCallback(watched, kEvent);
    } else if (kind == "pnp") {
        camera.EnablePnPEventCallback(watched);
    } else {
        camera.EnableImageCallback(watched);
    }
}

int DropRound(const DropCase& c, const std::string& idA) {
    auto* cameraA = new Vireon::Cam;
    if (!WaitFor([&] {
            try {
                cameraA->Connect(kFirst);
            } catch (const Vireon::ZylException&) {
            }
            return cameraA->IsConnected();
        })) {
        delete cameraA;
        return Fail("camera A never connected");
    }
    auto* watched = new Watched;
    StartWatching();
    Enable(*cameraA, *watched, c.kind);
    if (c.kind == "pnp") {
        Sim::Unplug(idA);
        Sim::Replug(idA);
    }
    // Aimed at a call under way; a busy machine may let the two plug-and-play calls pass unseen.
    if (!WaitFor([] { return running.load() > 0 || calls.load() >= 2; })) {
        return Fail("camera A's callback never ran");
    }
    if (c.where == "app") {
        delete cameraA;
        ended = true;
        delete watched;
        return 0;
    }
    dropDone = false;
    toFree = watched;
    toDrop = cameraA;
    return WaitFor([] { return dropDone.load(); }) ? 0 : Fail("camera B's callback never dropped camera A");
}

int Drops(const DropCase& c, const std::string& idA) {
    if ((c.kind != "event" && c.kind != "image" && c.kind != "pnp") || (c.where != "app" && c.where != "b-image" && c.where != "b-event")) {
        return Fail("unknown case");
    }
    Vireon::Cam cameraB;
    if (c.where == "b-image") {
        cameraB.Connect(kSecond);
        cameraB.EnableImageCallback(dropper);
    } else if (c.where == "b-event") {
        cameraB.Connect(kSecond);
        cameraB.EnableEvent(kEvent, 10);
        cameraB.EnableEventCallback(dropper, kEvent);
    }
    // Plug-and-play calls come one at a time: each works long enough for B's callbacks to meet it.
    busyMs = c.kind == "pnp" ? 20 : 2;
    Step("dropping camera A while its callback is busy");
    for (int round = 0; round < kRounds; ++round) {
        const int status = DropRound(c, idA);
        if (status != 0) {
            return status;
        }
        // A call that a faulty drop left running ends before the next round.
        if (!WaitFor([] { return running.load() == 0; })) {
            return Fail("a callback call never ended");
        }
    }
    return Verdict("the drop");
}

// ---------------------------------------------------------------- plug-and-play callbacks

// Camera Z's plug-and-play callback: the watcher hands events out oldest first, so once Z's device
// is back every event queued before has been delivered.
std::atomic<int> flushArrivals{0};

class CountArrivals : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent& event) override {
        if (std::string(event.GetName().c_str()) == "DeviceAdded") {
            ++flushArrivals;
        }
    }
};

CountArrivals countArrivals;

// Unplugs and replugs every device of `ids`, then Z's, and waits until Z's arrival was delivered.
bool ReplugAndFlush(const std::vector<std::string>& ids, const std::string& flushId) {
    for (const std::string& id : ids) {
        Sim::Unplug(id);
        Sim::Replug(id);
    }
    const int before = flushArrivals.load();
    Sim::Unplug(flushId);
    Sim::Replug(flushId);
    return WaitFor([before] { return flushArrivals.load() > before; });
}

// Every plug-and-play event the watched callback got was of `deviceId`, and it got one.
std::string OnlyEventsOf(const std::string& deviceId) {
    const std::vector<std::string> seen = SeenDevices();
    if (seen.empty()) {
        return "the callback got no event of its camera's device";
    }
    for (const std::string& id : seen) {
        if (id != deviceId) {
            return "the callback got an event of another device (" + id + ")";
        }
    }
    return "";
}

// ids: X1, Y1, Z (the flush camera's device).
int PnPFollowsDevice(const std::vector<std::string>& ids, bool reconnect) {
    Vireon::Cam flush;
    flush.Connect(kThird);
    flush.EnablePnPEventCallback(countArrivals);
    auto* watched = new Watched;
    StartWatching();
    Vireon::Cam camera;
    std::string held = ids[0];
    if (reconnect) {
        camera.Connect(kFirst);
        camera.EnablePnPEventCallback(*watched);
        camera.Disconnect();
        camera.Connect(kSecond);
        held = ids[1];
    } else {
        camera.EnablePnPEventCallback(*watched);
        camera.Connect(kFirst);
    }
    std::vector<std::string> problems;
    Step("replugging both devices while the callback is enabled");
    if (!ReplugAndFlush({ids[0], ids[1]}, ids[2])) {
        return Fail("the flush camera's callback got no arrival");
    }
    const std::string follows = OnlyEventsOf(held);
    if (!follows.empty()) {
        problems.push_back(follows);
    }
    Step("replugging both devices after the disable");
    camera.DisablePnPEventCallback();
    ended = true;
    delete watched;
    if (!ReplugAndFlush({ids[0], ids[1]}, ids[2])) {
        return Fail("the flush camera's callback got no arrival");
    }
    for (const std::string& problem : problems) {
        std::puts(problem.c_str());
    }
    const int verdict = Verdict("the disable");
    return problems.empty() ? verdict : 2;
}

// ---------------------------------------------------------------- a disable inside a callback

constexpr const char* kNamed = "ExposureEnd";

std::atomic<Vireon::Cam*> disabling{nullptr};
std::atomic<Watched*> namedCallback{nullptr};
std::atomic<bool> disableDone{false};

// The callback for all names: disables the named callback and frees its object.
class DisableNamed : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent& event) override {
        if (std::string(event.GetName().c_str()) != kNamed) {
            return;
        }
        Watched* named = namedCallback.exchange(nullptr);
        if (named == nullptr) {
            return;
        }
        disabling.load()->DisableEventCallback(kNamed);
        ended = true;
        delete named;
        disableDone = true;
    }
};

DisableNamed disableNamed;

int DisableInAllNamesCallback(const std::string& id) {
    Vireon::Cam camera;
    camera.Connect(kFirst);
    disabling = &camera;
    camera.EnableEventCallback(disableNamed, "");
    Step("disabling the named callback inside the callback for all names");
    for (int round = 0; round < kRounds; ++round) {
        auto* named = new Watched;
        StartWatching();
        disableDone = false;
        camera.EnableEventCallback(*named, kNamed);
        namedCallback = named;
        Sim::FireDeviceEvent(id, kNamed, 0x9003);
        if (!WaitFor([] { return disableDone.load(); })) {
            return Fail("the callback for all names never disabled the named one");
        }
        if (!WaitFor([] { return running.load() == 0; })) {
            return Fail("a callback call never ended");
        }
    }
    camera.DisableEventCallback("");
    return Verdict("the disable");
}

// ---------------------------------------------------------------- a replaced callback

// Takes the place of the watched callback, and keeps the dispatcher busy with other registrations.
class Quiet : public Vireon::ZylEventCallback, public Vireon::ZylImageCallback {
public:
    void EventCallback(const Vireon::ZylEvent&) override {}
    void ImageCallback(const Vireon::Image&) override {}
};

Quiet replacement;
Quiet otherRegistration;

struct ReplacedCase {
    std::string kind;  // "image", "event", "pnp" or "list"
    std::string end;   // "replace", "disable" or "drop"
};

int ReplacedRound(const ReplacedCase& c, const std::string& idA) {
    auto* cameraA = new Vireon::Cam;
    cameraA->Connect(kFirst);
    cameraA->EnableEvent(kEvent, 10);
    // Keeps A's device-event thread going.
    cameraA->EnableEventCallback(otherRegistration, "ExposureEnd");
    auto* watched = new Watched;
    StartWatching();
    const bool inside = c.end == "inside";
    replaceFromInside = [&] { callback_kinds::Enable(*cameraA, replacement, replacement, c.kind); };
    replaceInside = inside;
    callback_kinds::Enable(*cameraA, *watched, *watched, c.kind);
    if (c.kind == "pnp" || c.kind == "list") {
        Sim::Unplug(idA);
        Sim::Replug(idA);
    }
    if (!WaitFor([] { return running.load() > 0; })) {
        delete cameraA;
        return Fail("the watched callback never ran");
    }
    if (inside) {
        if (!WaitFor([] { return ended.load() && running.load() == 0; })) {
            return Fail("the replace inside the call never returned");
        }
    } else {
        callback_kinds::Enable(*cameraA, replacement, replacement, c.kind);
    }
    if (c.end == "disable") {
        callback_kinds::Disable(*cameraA, c.kind);
    } else if (c.end == "drop") {
        delete cameraA;
        cameraA = nullptr;
    }
    ended = true;
    delete watched;
    if (c.kind == "list") {
        Vireon::CamInfoList::Get().DisablePnPEventCallback();
    }
    delete cameraA;
    // A call that a faulty end left running ends before the next round.
    return WaitFor([] { return running.load() == 0; }) ? 0 : Fail("a callback call never ended");
}

int Replaced(const ReplacedCase& c, const std::string& idA) {
    if ((c.kind != "image" && c.kind != "event" && c.kind != "pnp" && c.kind != "list") ||
        (c.end != "replace" && c.end != "disable" && c.end != "drop" && c.end != "inside") ||
        (c.kind == "list" && c.end == "drop")) {
        return Fail("unknown case");
    }
    // Keeps the watcher's dispatch thread going.
    Vireon::Cam cameraB;
    cameraB.Connect(kSecond);
    cameraB.EnablePnPEventCallback(otherRegistration);
    // Long enough for the end to meet the call under way every time.
    busyMs = 150;
    Step("replacing the callback while a call of it is busy");
    for (int round = 0; round < 4; ++round) {
        const int status = ReplacedRound(c, idA);
        if (status != 0) {
            return status;
        }
    }
    return Verdict("the " + c.end);
}

int Run(const std::string& scenario) {
    const std::vector<std::string> ids = probe::BuildWorld({kFirst, kSecond, kThird}, 500.0);
    const std::string dropPrefix = "-of-dropped-";
    const auto split = scenario.find(dropPrefix);
    if (split != std::string::npos) {
        return Drops(DropCase{scenario.substr(0, split), scenario.substr(split + dropPrefix.size())}, ids[0]);
    }
    if (scenario == "pnp-enabled-before-connect" || scenario == "pnp-after-reconnect") {
        return PnPFollowsDevice(ids, scenario == "pnp-after-reconnect");
    }
    if (scenario == "disable-in-all-names-callback") {
        return DisableInAllNamesCallback(ids[0]);
    }
    const std::string replacedPrefix = "replaced-";
    if (scenario.rfind(replacedPrefix, 0) == 0) {
        const std::string rest = scenario.substr(replacedPrefix.size());
        const auto dash = rest.find('-');
        return Replaced(ReplacedCase{rest.substr(0, dash), dash == std::string::npos ? "" : rest.substr(dash + 1)},
                        ids[0]);
    }
    return Fail("unknown case");
}

}  // namespace

int main(int argc, char** argv) { return probe::RunCaseMain(argc, argv, kCaseLimit, &Run); }
