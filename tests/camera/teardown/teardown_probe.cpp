// Started by teardown_test with the name of a case: a camera's teardown, or the end of the device
// loader, meets a callback on one of the library's threads that makes, connects or drops cameras; or
// the application races a connect against an assignment of one camera object. The process prints
// "done" when the library came through. A case that hangs is ended by the watchdog, which prints
// "hung: <what the case was doing>".
//
// pnp-connect-during-drop:     camera A's plug-and-play callback makes a camera and connects another
//                              device while the application drops A, the loader's last user.
// list-connect-during-cleanup: the camera list's plug-and-play callback makes a camera and connects
//                              while the application cleans the list up (the loader's last user).
// event-drops-busy-other:      A's device-event callback drops B's last object while B's device-event
//                              callback runs; the drop returns only after that call did. (Two callbacks
//                              that drop each other's camera at the same moment wait for each other:
//                              the application's deadlock.)
// event-drops-busy-other-and-reconnects: the same, and A's callback then connects B's device again.
// connect-racing-assignment:   one thread connects a shared camera object and assigns it a fresh one,
//                              another assigns it the camera that holds the second device and then a
//                              fresh one; that camera must stay on its device.
// images-reconnect-own-device: each of two image callbacks drops its own camera and connects its
//                              device again, which must fail at once (or find the device free).
// dropped-pnp-callback:        a camera dropped with its plug-and-play callback enabled; the next
//                              camera on that device gets the device's events, the callback none.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_test_world.h"
#include "camera/probe_world.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

namespace Sim = TARVEX2::Sim;
using probe::Fail;
using probe::Step;
using probe::WaitFor;

constexpr const char* kFirst = "T1";
constexpr const char* kSecond = "T2";
constexpr const char* kEvent = "FrameStart";

// A hung case fails here, well before the runner's limit.
constexpr std::chrono::seconds kCaseLimit{30};

// Set once the application has set up every camera: callbacks that drop cameras wait for it, so the
// application is never inside a call on a camera that a callback deletes.
std::atomic<bool> armed{false};

std::string Serial(const Vireon::Cam& camera) { return camera.GetInfo().GetSerialNumber().c_str(); }

// Makes a camera and connects it; what went wrong, or "" when it connected.
std::string ConnectNew(std::atomic<Vireon::Cam*>& made, const char* serial) {
    auto* camera = new Vireon::Cam;
    made = camera;
    try {
        camera->Connect(serial);
    } catch (const Vireon::ZylException& e) {
        return e.GetDescription();
    }
    return camera->IsConnected() ? "" : "the camera is not connected";
}

// The device can be connected again and delivers an image (it may still be on its way back).
int ConnectsAgain(const char* serial) {
    Vireon::Cam again;
    const bool connected = WaitFor(
        [&] {
            try {
                again.Connect(serial);
            } catch (const Vireon::ZylException&) {
            }
            return again.IsConnected();
        },
        std::chrono::seconds(5));
    if (!connected) {
        return Fail(std::string("device ") + serial + " never connected again");
    }
    if (again.GetImage(5000).IsEmpty()) {
        return Fail(std::string("no image from device ") + serial + " after connecting it again");
    }
    return 0;
}

// ---------------------------------------------------------------- the loader's end

// At the first "DeviceRemoved", waits until the application has begun to let go of the loader's last
// user, then makes a camera and connects the second device ("wait a moment, then reconnect").
class ConnectWhileLoaderGoes : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent& event) override {
        if (std::string(event.GetName().c_str()) != "DeviceRemoved" || entered.exchange(true)) {
            return;
        }
        WaitFor([this] { return letGoStarted.load(); });
        // Gives the application's call time to reach the loader's end; the outcome must be the same
        // whichever comes first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        failure = ConnectNew(made, kSecond);
        finished = true;
    }

    std::atomic<bool> entered{false};
    std::atomic<bool> letGoStarted{false};
    std::atomic<bool> finished{false};
    std::atomic<Vireon::Cam*> made{nullptr};
    std::string failure;
};

ConnectWhileLoaderGoes connectWhileLoaderGoes;

// The callback's camera is connected and delivers images once the application's call returned.
int CallbackCameraWorks() {
    Step("waiting for the plug-and-play callback's connect");
    if (!WaitFor([] { return connectWhileLoaderGoes.finished.load(); })) {
        return Fail("the plug-and-play callback never finished");
    }
    if (!connectWhileLoaderGoes.failure.empty()) {
        return Fail("the plug-and-play callback's connect failed: " + connectWhileLoaderGoes.failure);
    }
    Step("taking an image from the plug-and-play callback's camera");
    Vireon::Cam* made = connectWhileLoaderGoes.made.exchange(nullptr);
    const bool gotImage = !made->GetImage(5000).IsEmpty();
    delete made;
    return gotImage ? 0 : Fail("no image from the camera that the plug-and-play callback connected");
}

int PnPConnectDuringDrop(const std::vector<std::string>& ids) {
    Step("connecting camera A");
    auto* cameraA = new Vireon::Cam;
    cameraA->Connect(kFirst);
    cameraA->EnablePnPEventCallback(connectWhileLoaderGoes);
    Sim::Unplug(ids[0]);
    if (!WaitFor([] { return connectWhileLoaderGoes.entered.load(); })) {
        return Fail("camera A's plug-and-play callback never ran");
    }
    Step("dropping camera A (the loader's last user) while its plug-and-play callback makes a camera");
    connectWhileLoaderGoes.letGoStarted = true;
    delete cameraA;
    return CallbackCameraWorks();
}

int ListConnectDuringCleanup(const std::vector<std::string>& ids) {
    Vireon::CamInfoList& list = Vireon::CamInfoList::Get();
    list.EnablePnPEventCallback(connectWhileLoaderGoes);
    Sim::Unplug(ids[0]);
    if (!WaitFor([] { return connectWhileLoaderGoes.entered.load(); })) {
        return Fail("the camera list's plug-and-play callback never ran");
    }
    Step("cleaning up the camera list (the loader's last user) while its plug-and-play callback makes a camera");
    connectWhileLoaderGoes.letGoStarted = true;
    list.Cleanup();
    return CallbackCameraWorks();
}

// ---------------------------------------------------------------- device events

std::atomic<Vireon::Cam*> cameraA{nullptr};
std::atomic<Vireon::Cam*> cameraB{nullptr};

// Camera B's callback: at its first event, waits until camera A's callback is dropping B, then for
// that drop to return (which it must not do while this call runs; the wait ends at its deadline).
class BusyWhileDropped : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent& event) override {
        if (!armed || std::string(event.GetName().c_str()) != kEvent || entered.exchange(true)) {
            return;
        }
        WaitFor([this] { return dropping.load(); });
        WaitFor([this] { return dropReturned.load(); }, std::chrono::milliseconds(300));
        returned = true;
    }

    std::atomic<bool> entered{false};
    std::atomic<bool> dropping{false};
    std::atomic<bool> dropReturned{false};
    std::atomic<bool> returned{false};
};

// Camera A's callback: at its first event, waits until B's callback runs too, drops B's last object
// and, when asked to, connects B's device again.
class DropBusyOther : public Vireon::ZylEventCallback {
public:
    explicit DropBusyOther(BusyWhileDropped& other) : other(other) {}

    void EventCallback(const Vireon::ZylEvent& event) override {
        if (!armed || std::string(event.GetName().c_str()) != kEvent || entered.exchange(true)) {
            return;
        }
        WaitFor([this] { return other.entered.load(); });
        other.dropping = true;
        delete cameraB.exchange(nullptr);
        other.dropReturned = true;
        if (!other.returned) {
            failure = "the drop of camera B returned while B's device-event callback still ran";
        } else if (reconnect) {
            failure = ConnectNew(made, kSecond);
        }
        finished = true;
    }

    bool reconnect = false;
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<Vireon::Cam*> made{nullptr};
    std::string failure;

private:
    BusyWhileDropped& other;
};

BusyWhileDropped busyB;        // camera B's callback
DropBusyOther dropB(busyB);    // camera A's callback

int EventDropsBusyOther(const std::vector<std::string>& ids, bool reconnect) {
    dropB.reconnect = reconnect;
    Step("connecting cameras A and B");
    cameraA = new Vireon::Cam;
    cameraB = new Vireon::Cam;
    cameraA.load()->Connect(kFirst);
    cameraB.load()->Connect(kSecond);
    for (auto [camera, callback] : {std::pair<Vireon::Cam*, Vireon::ZylEventCallback*>{cameraA.load(), &dropB},
                                    std::pair<Vireon::Cam*, Vireon::ZylEventCallback*>{cameraB.load(), &busyB}}) {
        camera->EnableEvent(kEvent, 10);
        camera->EnableEventCallback(*callback, kEvent);
    }
    Step("A's device-event callback dropping camera B while B's runs");
    armed = true;
    Sim::FireDeviceEvent(ids[0], kEvent, 0x9002);
    Sim::FireDeviceEvent(ids[1], kEvent, 0x9002);
    if (!WaitFor([] { return dropB.finished.load(); })) {
        return Fail("camera A's device-event callback never finished");
    }
    if (!dropB.failure.empty()) {
        return Fail(dropB.failure);
    }
    delete dropB.made.exchange(nullptr);
    delete cameraA.exchange(nullptr);
    Step("connecting both devices again");
    const int first = ConnectsAgain(kFirst);
    return first != 0 ? first : ConnectsAgain(kSecond);
}

// ---------------------------------------------------------------- connect against assignment

int ConnectRacingAssignment() {
    constexpr int kRounds = 500;
    constexpr auto kLimit = std::chrono::seconds(2);
    Vireon::Cam holder;
    holder.Connect(kSecond);
    Vireon::Cam shared;
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    // Racing an assignment against a connect of one camera object is allowed: the object may be
    // used from several threads at once.
    std::thread connecting([&] {
        while (!stop) {
            try {
                shared.Connect(kFirst);
            } catch (const Vireon::ZylException&) {
                // the first device is still held by the connector of an earlier round
            }
            shared = Vireon::Cam();
            ++rounds;
        }
    });
    std::thread assigning([&] {
        while (!stop) {
            shared = holder;
            shared = Vireon::Cam();
        }
    });
    Step("connects of a shared camera object racing assignments of the second device's camera to it");
    std::string serial = kSecond;
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (rounds < kRounds && std::chrono::steady_clock::now() < end) {
        serial = Serial(holder);
        if (serial != kSecond) {
            break;
        }
        std::this_thread::yield();
    }
    stop = true;
    connecting.join();
    assigning.join();
    std::vector<std::string> problems;
    if (serial != kSecond || Serial(holder) != kSecond) {
        problems.push_back("after " + std::to_string(rounds) + " rounds the camera that holds " + kSecond +
                           " reports serial '" + serial + "'");
    }
    Step("connecting both devices again after every camera disconnected");
    holder.Disconnect();
    shared = Vireon::Cam();
    for (const char* device : {kFirst, kSecond}) {
        Vireon::Cam again;
        try {
            again.Connect(device);
            if (Serial(again) != device) {
                problems.push_back(std::string("a connect of ") + device + " got " + Serial(again));
            }
        } catch (const Vireon::ZylException& e) {
            problems.push_back(std::string("a connect of ") + device + " failed: " + e.GetDescription());
        }
    }
    for (const std::string& problem : problems) {
        std::puts(problem.c_str());
    }
    return problems.empty() ? 0 : 2;
}

// ---------------------------------------------------------------- image callbacks

// The docs' bound is "at once"; a Connect that only returns after the library's 5 s wait for other
// cameras' endings is the fault. Generous enough for a sanitizer build on a loaded machine.
constexpr auto kConnectBound = std::chrono::milliseconds(2500);

// At its first image, drops its own camera's last object, waits until the other callback dropped its
// camera too, and connects its own device again.
class DropOwnAndReconnect : public Vireon::ZylImageCallback {
public:
    DropOwnAndReconnect(std::atomic<Vireon::Cam*>& own, const char* serial) : own(own), serial(serial) {}

    void ImageCallback(const Vireon::Image&) override {
        if (!armed || entered.exchange(true)) {
            return;
        }
        delete own.exchange(nullptr);
        dropped = true;
        WaitFor([this] { return peer->dropped.load(); });
        const auto start = std::chrono::steady_clock::now();
        failure = ConnectNew(made, serial);
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        finished = true;
    }

    // What was wrong with the connect, or "".
    std::string Problem() const {
        const std::string notFound = std::string("No device with '") + serial + "' found.";
        if (!failure.empty() && failure.find(notFound) == std::string::npos) {
            return std::string("the connect of ") + serial + " from its image callback failed with: " + failure;
        }
        if (took > kConnectBound) {
            return std::string("the connect of ") + serial + " from its image callback took " +
                   std::to_string(took.count()) + " ms (" + (failure.empty() ? "connected" : failure) + ")";
        }
        return "";
    }

    DropOwnAndReconnect* peer = nullptr;
    std::atomic<bool> entered{false};
    std::atomic<bool> dropped{false};
    std::atomic<bool> finished{false};
    std::atomic<Vireon::Cam*> made{nullptr};
    std::string failure;
    std::chrono::milliseconds took{0};

private:
    std::atomic<Vireon::Cam*>& own;
    const char* serial;
};

DropOwnAndReconnect reconnectA(cameraA, kFirst);
DropOwnAndReconnect reconnectB(cameraB, kSecond);

int ImagesReconnectOwnDevice() {
    reconnectA.peer = &reconnectB;
    reconnectB.peer = &reconnectA;
    Step("connecting cameras A and B");
    cameraA = new Vireon::Cam;
    cameraB = new Vireon::Cam;
    cameraA.load()->Connect(kFirst);
    cameraB.load()->Connect(kSecond);
    cameraA.load()->EnableImageCallback(reconnectA);
    cameraB.load()->EnableImageCallback(reconnectB);
    Step("A's and B's image callbacks dropping their cameras and connecting their devices again");
    armed = true;
    if (!WaitFor([] { return reconnectA.finished && reconnectB.finished; })) {
        return Fail("the image callbacks never finished");
    }
    std::vector<std::string> problems;
    for (DropOwnAndReconnect* callback : {&reconnectA, &reconnectB}) {
        const std::string problem = callback->Problem();
        if (!problem.empty()) {
            problems.push_back(problem);
        }
        delete callback->made.exchange(nullptr);
    }
    for (const std::string& problem : problems) {
        std::puts(problem.c_str());
    }
    if (!problems.empty()) {
        return 2;
    }
    Step("connecting both devices again");
    const int first = ConnectsAgain(kFirst);
    return first != 0 ? first : ConnectsAgain(kSecond);
}

// ---------------------------------------------------------------- plug-and-play callback

// Counts its calls; outlives the camera it was enabled on.
class CountCalls : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent&) override { ++calls; }
    std::atomic<int> calls{0};
};

CountCalls droppedCamerasCallback;

int DroppedPnPCallback(const std::vector<std::string>& ids) {
    // Made first, so that the device loader, and its plug-and-play watcher, outlive camera A.
    Vireon::Cam next;
    Step("connecting and dropping camera A with its plug-and-play callback enabled");
    auto* dropped = new Vireon::Cam;
    dropped->Connect(kFirst);
    dropped->EnablePnPEventCallback(droppedCamerasCallback);
    delete dropped;
    Step("connecting camera B to A's device");
    next.Connect(kFirst);
    Sim::Unplug(ids[0]);
    Sim::Replug(ids[0]);
    Step("waiting for camera B's plug-and-play events");
    std::vector<std::string> problems;
    for (const char* name : {"DeviceRemoved", "DeviceAdded"}) {
        if (!camtest::AwaitPnPEvent(next, name)) {
            problems.push_back(std::string("camera B got no \"") + name + "\" event");
            break;
        }
    }
    if (droppedCamerasCallback.calls != 0) {
        problems.push_back("the dropped camera's plug-and-play callback was called " +
                           std::to_string(droppedCamerasCallback.calls) + " times");
    }
    for (const std::string& problem : problems) {
        std::puts(problem.c_str());
    }
    return problems.empty() ? 0 : 2;
}

int Run(const std::string& scenario) {
    const std::vector<std::string> ids = probe::BuildWorld({kFirst, kSecond}, 200.0);
    if (scenario == "pnp-connect-during-drop") {
        return PnPConnectDuringDrop(ids);
    }
    if (scenario == "list-connect-during-cleanup") {
        return ListConnectDuringCleanup(ids);
    }
    if (scenario == "event-drops-busy-other" || scenario == "event-drops-busy-other-and-reconnects") {
        return EventDropsBusyOther(ids, scenario == "event-drops-busy-other-and-reconnects");
    }
    if (scenario == "connect-racing-assignment") {
        return ConnectRacingAssignment();
    }
    if (scenario == "images-reconnect-own-device") {
        return ImagesReconnectOwnDevice();
    }
    if (scenario == "dropped-pnp-callback") {
        return DroppedPnPCallback(ids);
    }
    return Fail("unknown case");
}

}  // namespace

int main(int argc, char** argv) { return probe::RunCaseMain(argc, argv, kCaseLimit, &Run); }
