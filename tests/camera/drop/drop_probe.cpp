// Started by drop_test with the name of a case: the application lets go of its only camera (or of
// the camera list, the last user of the device loader) from inside a callback on one of the
// library's own threads. The process then connects the camera again, takes an image and prints
// "done"; under a sanitizer it must do so without a report.
//
// image:          the image callback deletes the camera.
// pnp:            the camera's plug-and-play callback deletes it at "DeviceRemoved".
// device:         the camera's device-event callback deletes it.
// trace-switch:   a trace callback deletes it while the plug-and-play thread switches it offline.
// trace-pnp:      a trace callback on the plug-and-play dispatch thread (the camera's plug-and-play
//                 callback failed) deletes it.
// trace-device:   a trace callback on the device-event dispatch thread (the camera's event callback
//                 failed) deletes it.
// trace-image:    a trace callback on the image-callback thread (the image callback failed).
// trace-receive:  a trace callback on the receive thread (an incomplete frame was dropped).
// list:           no camera; the camera list's plug-and-play callback cleans the list up.

#include <atomic>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "camera/probe_world.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

namespace Sim = TARVEX2::Sim;
using probe::Fail;
using probe::WaitFor;

constexpr const char* kSerial = "D1";
constexpr const char* kEvent = "FrameStart";

std::atomic<Vireon::Cam*> onlyCamera{nullptr};
std::atomic<bool> dropped{false};

void DropTheCamera() {
    delete onlyCamera.exchange(nullptr);
    dropped = true;
}

class DropOnImage : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override { DropTheCamera(); }
};

class ThrowOnImage : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override { throw std::runtime_error("image"); }
};

// Deletes the camera, or throws, at the first event of the given name.
class OnEvent : public Vireon::ZylEventCallback {
public:
    OnEvent(const char* name, bool drop) : name(name), drop(drop) {}
    void EventCallback(const Vireon::ZylEvent& event) override {
        if (name != event.GetName().c_str()) {
            return;
        }
        if (!drop) {
            throw std::runtime_error("event");
        }
        DropTheCamera();
    }

private:
    std::string name;
    bool drop;
};

class CleanUpTheList : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent& event) override {
        if (std::string(event.GetName().c_str()) == "DeviceRemoved" && !dropped.exchange(true)) {
            Vireon::CamInfoList::Get().Cleanup();
        }
    }
};

// Deletes the camera at the first trace line that holds `part`, on whichever thread writes it.
class DropOnTrace : public Vireon::ZylTraceCallback {
public:
    explicit DropOnTrace(const char* part) : part(part) {}
    void LogCallback(Vireon::ZylString line) override {
        if (std::string(line.c_str()).find(part) != std::string::npos) {
            DropTheCamera();
        }
    }

private:
    const char* part;
};

Vireon::Cam& NewCamera() {
    auto* cam = new Vireon::Cam;
    cam->Connect(kSerial);
    onlyCamera = cam;
    return *cam;
}

// After the drop the library goes on: the camera connects again and delivers an image.
int ConnectAgain(const std::string& id, bool replug) {
    if (!WaitFor([] { return dropped.load(); })) {
        return Fail("the camera was never dropped");
    }
    if (replug) {
        Sim::Replug(id);
    }
    Vireon::Cam again;
    const bool connected = WaitFor([&] {
        try {
            again.Connect(kSerial);
        } catch (const Vireon::ZylException&) {
        }
        return again.IsConnected();
    });
    if (!connected) {
        return Fail("the camera never connected again");
    }
    if (again.GetImage(20000).IsEmpty()) {
        return Fail("no image after connecting again");
    }
    std::puts("done");
    return 0;
}

// The callbacks live as long as the process: a library thread may still call one while main returns.
DropOnImage dropOnImage;
ThrowOnImage throwOnImage;
OnEvent dropOnRemoval("DeviceRemoved", true);
OnEvent throwOnRemoval("DeviceRemoved", false);
OnEvent dropOnDeviceEvent(kEvent, true);
OnEvent throwOnDeviceEvent(kEvent, false);
DropOnTrace dropOnSwitch("CameraConnector::GoOffline");
DropOnTrace dropOnDispatch("Catched unhandled exception from event callback!");
DropOnTrace dropOnImageFailure("Catched unhandled exception from image callback!");
DropOnTrace dropOnReceive("Dropped incomplete image");
CleanUpTheList cleanUpTheList;

int Run(const std::string& scenario, const std::string& id) {
    Vireon::ZylTrace trace;
    if (scenario == "image") {
        NewCamera().EnableImageCallback(dropOnImage);
        return ConnectAgain(id, false);
    }
    if (scenario == "pnp" || scenario == "trace-pnp") {
        const bool viaTrace = scenario == "trace-pnp";
        if (viaTrace) {
            trace.EnableLogCallback(dropOnDispatch);
        }
        NewCamera().EnablePnPEventCallback(viaTrace ? throwOnRemoval : dropOnRemoval);
        Sim::Unplug(id);
        return ConnectAgain(id, true);
    }
    if (scenario == "device" || scenario == "trace-device") {
        const bool viaTrace = scenario == "trace-device";
        if (viaTrace) {
            trace.EnableLogCallback(dropOnDispatch);
        }
        Vireon::Cam& cam = NewCamera();
        cam.EnableEvent(kEvent, 10);
        cam.EnableEventCallback(viaTrace ? throwOnDeviceEvent : dropOnDeviceEvent, kEvent);
        Sim::FireDeviceEvent(id, kEvent, 0x9002);
        return ConnectAgain(id, false);
    }
    if (scenario == "trace-switch") {
        NewCamera();
        trace.EnableLogCallback(dropOnSwitch);
        Sim::Unplug(id);
        return ConnectAgain(id, true);
    }
    if (scenario == "trace-image") {
        trace.EnableLogCallback(dropOnImageFailure);
        NewCamera().EnableImageCallback(throwOnImage);
        return ConnectAgain(id, false);
    }
    if (scenario == "trace-receive") {
        Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
        NewCamera();
        trace.EnableLogCallback(dropOnReceive);
        Sim::FrameSpec frame;
        frame.incomplete = true;
        if (!Sim::PushFrame(id, frame)) {
            return Fail("the incomplete frame was not taken");
        }
        if (!WaitFor([] { return dropped.load(); })) {
            return Fail("the camera was never dropped");
        }
        Sim::SetFrameSource(id, Sim::FrameSource::Camera);
        return ConnectAgain(id, false);
    }
    if (scenario == "list") {
        Vireon::CamInfoList& list = Vireon::CamInfoList::Get();
        list.EnablePnPEventCallback(cleanUpTheList);
        Sim::Unplug(id);
        return ConnectAgain(id, true);
    }
    return Fail("unknown case");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    const std::string id = probe::BuildWorld(kSerial, 200.0);
    const int result = Run(scenario, id);
    Vireon::ZylTrace().DisableLogCallback();
    return result;
}
