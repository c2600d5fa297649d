// Started by exit_test with the name of a case: main returns while an image callback, a
// plug-and-play callback or an application thread still calls the library. The process must end
// promptly and normally (under a sanitizer: without a report). Calls during the end either work or
// raise the library's exception, which the probe ignores; anything else is printed. It prints
// "done" as main returns.
//
// connect:         the image callback, which the library's end waits for, connects another camera
//                  200 ms into the end.
// list:            the same callback refreshes and reads the camera list.
// use:             the image callback writes features of its own camera, polls it and connects
//                  another camera, until 300 ms into the end.
// pnp-list:        the camera list's plug-and-play callback refreshes and reads the list, until
//                  300 ms into the end; a camera is connected meanwhile.
// thread-connect:  an application thread that is never joined connects and drops a camera in a
//                  loop, while another camera's image callback holds the end for 200 ms.
// thread-list:     the same with a thread that refreshes and reads the camera list.
// waiting:         a Connect on an application thread waits for a camera that is still giving its
//                  device back: dropped inside its own image callback, which stays until 200 ms into
//                  the end.
// refused-list:    the image callback, which the end waits for, connects another camera 50 ms into
//                  the end and is refused with the ending text; a refresh of the camera list right
//                  after must be refused alike.
// retiring:        an application thread lets go of the camera list, the loader's last user, while
//                  the retirement's unregister is slowed to 300 ms: the loader's retirement is
//                  under way when the end begins. The end waits for it (the system list is released
//                  before the statics after the end go).
// file-write:      an application thread writes a 64 MiB camera file, holding the camera's state
//                  lock, as main returns; the end gives up on it and releases nothing under it
//                  (the system list is not released while the write runs).
// feature:         an application thread reads a feature of its connected camera in a loop as main
//                  returns, until the end has disconnected the camera, and once more after: every
//                  call either works or raises NotConnectedException.
// convert:         an application thread converts an image in a loop, through the end of the
//                  library and the statics' teardown: under ThreadSanitizer without a report.
// event-switch:    an application thread enables and disables a device-event callback of its
//                  connected camera, which stays alive, in a loop through the end: the end stops
//                  the event dispatch thread while the loop starts and stops it again.
// image-switch:    the same with the camera's image callback, while it streams.
// event-lock:      the camera's device-event callback reads the camera's description (under its
//                  state lock) in a loop until 300 ms into the end: the end joins the callback's
//                  thread without that lock, and so ends completely (the consumer library is
//                  released), however long the loop holds the join.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera/probe_world.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

namespace Sim = TARVEX2::Sim;
using probe::Fail;
using probe::WaitFor;

constexpr const char* kSerial = "U1";
constexpr const char* kOther = "U2";

// Set by an exit handler that runs right before the library's end.
std::atomic<bool> ending{false};

void MarkEnding() { ending = true; }

// The library's exception is an allowed outcome during the end; any other one is printed.
void Try(const std::function<void()>& call) {
    try {
        call();
    } catch (const Vireon::ZylException&) {
    } catch (...) {
        std::puts("a call raised something other than the library's exception");
    }
}

void ConnectOther() {
    Try([] {
        Vireon::Cam other;
        other.Connect(kOther);
    });
}

// The text of the library's NoAccessException that the call raised; empty when it raised none.
std::string Refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const Vireon::NoAccessException& e) {
        return e.GetDescription();
    } catch (...) {
    }
    return std::string();
}

void ReadTheList() {
    Try([] {
        Vireon::CamInfoList& list = Vireon::CamInfoList::Get();
        list.Refresh();
        for (std::uint64_t i = 0; i < list.size(); ++i) {
            list[i].GetSerialNumber();
        }
    });
}

// Repeats `work` from now until the process's end has run for the given time.
void RepeatIntoTheEnd(const std::function<void()>& work, std::chrono::milliseconds length) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ending.load()) {
        if (std::chrono::steady_clock::now() > limit) {
            return;
        }
        work();
    }
    const auto until = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < until) {
        work();
    }
}

// Waits for the process's end and lets it run for a while: the library's end waits for an image
// callback under way.
void IntoTheEnd(std::chrono::milliseconds length) {
    if (WaitFor([] { return ending.load(); })) {
        std::this_thread::sleep_for(length);
    }
}

// Its first call does the work; main returns meanwhile.
class FirstCall : public Vireon::ZylImageCallback {
public:
    explicit FirstCall(std::function<void()> work) : work(std::move(work)) {}
    void ImageCallback(const Vireon::Image&) override {
        if (!started.exchange(true)) {
            work();
        }
    }
    std::atomic<bool> started{false};

private:
    std::function<void()> work;
};

class ReadTheListOnEvent : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent&) override {
        if (!started.exchange(true)) {
            RepeatIntoTheEnd(ReadTheList, std::chrono::milliseconds(300));
        }
    }
    std::atomic<bool> started{false};
};

// Library objects and callbacks that calls past main use: leaked on purpose, reachable from these
// globals, which have no destructor (the leak check runs after the destructors).
std::atomic<Vireon::Cam*> camera{nullptr};
Vireon::Cam* otherCamera = nullptr;
Vireon::Cam* waitingCamera = nullptr;
FirstCall* imageCallback = nullptr;
ReadTheListOnEvent* listCallback = nullptr;
std::atomic<int> loops{0};

// Connects the camera and streams it into a callback whose first call does the work; returns once
// that call is under way.
bool StreamInto(Vireon::Cam& cam, const char* serial, std::function<void()> work) {
    imageCallback = new FirstCall(std::move(work));
    cam.Connect(serial);
    cam.EnableImageCallback(*imageCallback);
    return WaitFor([] { return imageCallback->started.load(); });
}

int ReturnDuringCallback(std::function<void()> work) {
    auto* cam = new Vireon::Cam;
    camera = cam;
    if (!StreamInto(*cam, kSerial, std::move(work))) {
        return Fail("no image callback");
    }
    std::puts("done");
    return 0;
}

// Runs `body` in a loop on an application thread that is never joined; returns once it went round.
int ReturnWhileLooping(void (*body)()) {
    std::thread([body] {
        for (;;) {
            body();
            ++loops;
        }
    }).detach();
    if (!WaitFor([] { return loops.load() > 0; })) {
        return Fail("the thread never went round");
    }
    std::puts("done");
    return 0;
}

// Another camera's image callback holds the end for a while, so that the loop surely meets it.
int ReturnDuringLoop(void (*body)()) {
    otherCamera = new Vireon::Cam;
    if (!StreamInto(*otherCamera, kOther, [] { IntoTheEnd(std::chrono::milliseconds(200)); })) {
        return Fail("no image callback");
    }
    return ReturnWhileLooping(body);
}

// The camera goes inside its own image callback, which then stays until 200 ms into the end; a
// Connect of the same camera on another thread meanwhile waits for it to give its device back.
int ReturnWhileConnectWaits() {
    auto* cam = new Vireon::Cam;
    camera = cam;
    const bool dropped = StreamInto(*cam, kSerial, [] {
        delete camera.exchange(nullptr);
        IntoTheEnd(std::chrono::milliseconds(200));
    });
    if (!dropped) {
        return Fail("no image callback");
    }
    waitingCamera = new Vireon::Cam;
    // The connect's first search refreshes the interface's devices; then it waits.
    const std::uint64_t searches = Sim::CallCount("DeviceList::Refresh");
    std::thread([] { Try([] { waitingCamera->Connect(kSerial); }); }).detach();
    if (!WaitFor([&] { return Sim::CallCount("DeviceList::Refresh") > searches; })) {
        return Fail("the connect never searched");
    }
    std::puts("done");
    return 0;
}

// A camera is connected meanwhile, as in an application that watches for more cameras.
int ReturnDuringListCallback(const std::string& otherId) {
    auto* cam = new Vireon::Cam;
    camera = cam;
    cam->Connect(kSerial);
    listCallback = new ReadTheListOnEvent;
    Vireon::CamInfoList::Get().EnablePnPEventCallback(*listCallback);
    Sim::Unplug(otherId);
    Sim::Replug(otherId);
    if (!WaitFor([] { return listCallback->started.load(); })) {
        return Fail("no plug-and-play event");
    }
    std::puts("done");
    return 0;
}

// What a case expects of the system list's release once the library's end is over: released
// before the statics made before the library's first use go, or left alone under a running call.
enum class Release { kAny, kDone, kLeft };
std::atomic<Release> expectRelease{Release::kAny};
std::atomic<bool> writing{false};
// The write ended after the system list's release (it began before the end).
std::atomic<bool> releasedUnderWrite{false};

// The feature reader runs; what it found wrong, written before it finishes.
std::atomic<bool> readingFeatures{false};
std::atomic<bool> featuresRead{false};
std::string featureFailure;

void CheckAfterTheEnd() {
    if (readingFeatures.load()) {
        if (!WaitFor([] { return featuresRead.load(); })) {
            std::puts("the feature reader never saw the camera disconnected");
        } else if (!featureFailure.empty()) {
            std::puts(featureFailure.c_str());
        }
    }
    const std::uint64_t releases = Sim::CallCount("SystemList::ReleaseInstance");
    if (expectRelease.load() == Release::kDone && releases == 0) {
        std::puts("the end did not wait for the loader's retirement, or left the consumer library in place");
    }
    if (expectRelease.load() == Release::kLeft && (releasedUnderWrite.load() || (writing.load() && releases != 0))) {
        std::puts("the end released the consumer library under a running call");
    }
}

// The list's loader is the only one; its retirement unregisters it into the end. (The list's
// plug-and-play callback cannot hold it there: Cleanup waits for a running call before it lets go.)
int ReturnDuringRetirement() {
    Vireon::CamInfoList::Get();
    Sim::SlowCall("Interface::UnregisterPnPEvent", 300, 1);
    std::thread([] { Vireon::CamInfoList::Get().Cleanup(); }).detach();
    if (!WaitFor([] { return Sim::CallCount("Interface::UnregisterPnPEvent") > 0; })) {
        return Fail("the loader never retired");
    }
    expectRelease = Release::kDone;
    std::puts("done");
    return 0;
}

constexpr const char* kWriter = "W1";
constexpr std::uint64_t kBigFile = 64u << 20;

// Leaked on purpose, as the camera: the write still reads it while the process ends.
std::vector<unsigned char>* fileContent = nullptr;

void BuildWriterWorld() {
    Sim::ResetWorld();
    const std::string interfaceId = Sim::AddInterface(Sim::AddProducer({}), {});
    Sim::DeviceSpec spec;
    spec.serial = kWriter;
    spec.sensorWidth = 64;
    spec.sensorHeight = 48;
    spec.files = {Sim::DeviceSpec::File{"Big", {}, kBigFile}};
    Sim::AddDevice(interfaceId, spec);
}

int ReturnDuringFileWrite() {
    BuildWriterWorld();
    auto* cam = new Vireon::Cam;
    camera = cam;
    cam->Connect(kWriter);
    fileContent = new std::vector<unsigned char>(kBigFile, 0x5A);
    writing = true;
    std::thread([cam] {
        Try([cam] { cam->GetUtils().camFile.Write(fileContent->data(), fileContent->size(), "Big"); });
        releasedUnderWrite = Sim::CallCount("SystemList::ReleaseInstance") != 0;
        writing = false;
    }).detach();
    if (!WaitFor([] { return Sim::CallCount("Node::Execute", "FileOperationExecute") > 1; })) {
        return Fail("the write never started");
    }
    expectRelease = Release::kLeft;
    std::puts("done");
    return 0;
}

// A call of GetFeature: "" when it worked or raised NotConnectedException, else what it raised.
std::string ReadFeature(Vireon::Cam& cam) {
    try {
        cam.GetFeature("ExposureTime");
    } catch (const Vireon::NotConnectedException&) {
    } catch (const Vireon::ZylException& e) {
        return std::string("GetFeature raised '") + e.GetDescription() + "'";
    }
    return std::string();
}

// Reads until a call fails or the camera is disconnected, then once more.
int ReturnWhileReadingFeatures() {
    auto* cam = new Vireon::Cam;
    camera = cam;
    cam->Connect(kSerial);
    readingFeatures = true;
    std::thread([cam] {
        std::string failure;
        while (failure.empty() && cam->IsConnected()) {
            failure = ReadFeature(*cam);
        }
        featureFailure = failure.empty() ? ReadFeature(*cam) : failure;
        featuresRead = true;
    }).detach();
    std::puts("done");
    return 0;
}

// Leaked on purpose, as the camera: the conversions use it past main.
Vireon::Image* convertedImage = nullptr;

int ReturnWhileConverting() {
    auto* cam = new Vireon::Cam;
    camera = cam;
    cam->Connect(kSerial);
    convertedImage = new Vireon::Image(cam->GetImage(20000));
    if (convertedImage->IsEmpty()) {
        return Fail("no image");
    }
    return ReturnWhileLooping([] { Try([] { convertedImage->Convert(Vireon::ZylString("Mono16")); }); });
}

class Unused : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent&) override {}
};
Unused* switchedCallback = nullptr;

int ReturnWhileSwitchingACallback() {
    auto* cam = new Vireon::Cam;
    camera = cam;
    cam->Connect(kSerial);
    switchedCallback = new Unused;
    return ReturnWhileLooping([] {
        Vireon::Cam& own = *camera.load();
        Try([&] { own.EnableEventCallback(*switchedCallback, "FrameStart"); });
        Try([&] { own.DisableEventCallback("FrameStart"); });
    });
}

class Ignore : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override {}
};
Ignore* switchedImageCallback = nullptr;

int ReturnWhileSwitchingTheImageCallback() {
    auto* cam = new Vireon::Cam;
    camera = cam;
    cam->Connect(kSerial);
    switchedImageCallback = new Ignore;
    return ReturnWhileLooping([] {
        Vireon::Cam& own = *camera.load();
        Try([&] { own.EnableImageCallback(*switchedImageCallback); });
        Try([&] { own.DisableImageCallback(); });
    });
}

class ReadDescriptionOnEvent : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent&) override {
        if (!started.exchange(true)) {
            RepeatIntoTheEnd([] { Try([] { camera.load()->GetInfo(); }); }, std::chrono::milliseconds(300));
        }
    }
    std::atomic<bool> started{false};
};
ReadDescriptionOnEvent* describingCallback = nullptr;

int ReturnWhileAnEventCallbackTakesTheStateLock(const std::string& id) {
    auto* cam = new Vireon::Cam;
    camera = cam;
    cam->Connect(kSerial);
    describingCallback = new ReadDescriptionOnEvent;
    cam->EnableEventCallback(*describingCallback, "ExposureEnd");
    Sim::FireDeviceEvent(id, "ExposureEnd", 0x9003);
    if (!WaitFor([] { return describingCallback->started.load(); })) {
        return Fail("no device event");
    }
    expectRelease = Release::kDone;
    std::puts("done");
    return 0;
}

int Run(const std::string& scenario, const std::string& ownId, const std::string& otherId) {
    if (scenario == "connect") {
        return ReturnDuringCallback([] {
            IntoTheEnd(std::chrono::milliseconds(200));
            ConnectOther();
        });
    }
    if (scenario == "list") {
        // The list is in use before the end, as in an application that lists its cameras first.
        Vireon::CamInfoList::Get();
        return ReturnDuringCallback([] {
            IntoTheEnd(std::chrono::milliseconds(200));
            ReadTheList();
        });
    }
    if (scenario == "use") {
        return ReturnDuringCallback([] {
            RepeatIntoTheEnd(
                [] {
                    Vireon::Cam& own = *camera.load();
                    Try([&] { own.f().ExposureTime.Set(1234.0); });
                    Try([&] { own.GetImage(5); });
                    ConnectOther();
                },
                std::chrono::milliseconds(300));
        });
    }
    if (scenario == "pnp-list") {
        return ReturnDuringListCallback(otherId);
    }
    if (scenario == "thread-connect") {
        return ReturnDuringLoop([] {
            Try([] {
                Vireon::Cam cam;
                cam.Connect(kSerial);
            });
        });
    }
    if (scenario == "thread-list") {
        return ReturnDuringLoop(ReadTheList);
    }
    if (scenario == "waiting") {
        return ReturnWhileConnectWaits();
    }
    if (scenario == "refused-list") {
        Vireon::CamInfoList::Get();
        return ReturnDuringCallback([] {
            IntoTheEnd(std::chrono::milliseconds(50));
            const std::string connect = Refusal([] {
                Vireon::Cam other;
                other.Connect(kOther);
            });
            const std::string refresh = Refusal([] { Vireon::CamInfoList::Get().Refresh(); });
            if (!connect.empty() && refresh != connect) {
                std::printf("connect refused with '%s', refresh with '%s'\n", connect.c_str(), refresh.c_str());
            }
        });
    }
    if (scenario == "retiring") {
        return ReturnDuringRetirement();
    }
    if (scenario == "file-write") {
        return ReturnDuringFileWrite();
    }
    if (scenario == "feature") {
        return ReturnWhileReadingFeatures();
    }
    if (scenario == "convert") {
        return ReturnWhileConverting();
    }
    if (scenario == "image-switch") {
        return ReturnWhileSwitchingTheImageCallback();
    }
    if (scenario == "event-lock") {
        return ReturnWhileAnEventCallbackTakesTheStateLock(ownId);
    }
    if (scenario == "event-switch") {
        return ReturnWhileSwitchingACallback();
    }
    return Fail("unknown case");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    // Registered before the library's first use, so it runs after the library's end.
    std::atexit(CheckAfterTheEnd);
    const std::vector<std::string> ids = probe::BuildWorld({kSerial, kOther}, 100.0);
    const int status = Run(scenario, ids[0], ids[1]);
    // Registered after the library's first use, so it runs before the library's end.
    std::atexit(MarkEnding);
    return status;
}
