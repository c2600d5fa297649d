// Started by exit_test with the name of a case: the application keeps library objects in its own
// globals, whose destructors run after the library has ended for the process (they were registered
// before main, so they go after the statics that the library made later). main returns; the
// process must end at once and normally (under AddressSanitizer: without a report, leaks included).
// It prints "done" as main returns.
//
// unconnected:   a camera object in a global unique_ptr, never connected.
// connected:     the same, connected and streaming.
// disconnected:  the same, connected and disconnected again.
// callback:      a camera in a global shared_ptr, streaming into an image callback.
// list-first:    the camera list used first, then a connected camera in a global unique_ptr.
// image:         an image in a global unique_ptr; its camera was destroyed in main.
// vector:        a global vector of cameras, one of them connected.
// utils:         the camera utilities in a global unique_ptr; the camera was destroyed in main.
// update-mode:   a camera and its utilities in globals, left in update mode.
// user-buffer:   a camera streaming into a user buffer whose memory and description are globals,
//                with an image on it in a global.
// converted:     a converted image in a global.
// late-connect:  a global destroyed after the library's end makes a camera and connects it: refused
//                with NoAccessException.
// late-list:     the same global refreshes the camera list, used in main: refused with
//                NoAccessException; the list keeps its description.
// late-read:     the same global reads a feature of a camera that it keeps, connected in main: the
//                camera is disconnected, NotConnectedException.
// late-enable-<kind>-<camera>:  the same global enables a callback: a camera's "image", device-"event"
//                or "pnp" callback on a camera connected in main ("before") or made in the global
//                ("after"), or the camera "list"'s plug-and-play callback: every one is refused
//                with NoAccessException and the end's text.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/probe_world.h"
#include "vireon/vireon.h"

namespace {

constexpr const char* kSerial = "G1";

class CountImages : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override {}
};

class IgnoreEvents : public Vireon::ZylEventCallback {
public:
    void EventCallback(const Vireon::ZylEvent&) override {}
};

// Runs its call in its destructor, after the library's end, if armed; ends the process with status 3
// unless the call raises the library's exception of the expected class and text.
class LateCall {
public:
    ~LateCall() {
        if (!call) {
            return;
        }
        try {
            call();
            std::puts("a call after the library's end succeeded");
        } catch (const Vireon::ZylException& error) {
            const bool expectedClass = std::strstr(error.GetDescription(), expectedClassName) != nullptr;
            if (expectedClass && std::strstr(error.GetDescription(), expectedText) != nullptr) {
                return;
            }
            std::printf("refused with: %s\n", error.GetDescription());
        } catch (...) {
            std::puts("refused with another exception");
        }
        std::fflush(stdout);
        std::_Exit(3);
    }
    std::function<void()> call;
    const char* expectedClassName = "";
    const char* expectedText = "";
    std::unique_ptr<Vireon::Cam> camera;  // a camera that the call may use
};

constexpr const char* kEndedText = "The consumer library is not available: the process is ending.";

}  // namespace

// Globals in the order in which the application declares them; they are destroyed in reverse.
LateCall lateCall;
CountImages counter;
IgnoreEvents ignoreEvents;
std::vector<unsigned char> userMemory;
std::unique_ptr<Vireon::BufferBase> userBuffer;
std::unique_ptr<Vireon::Cam> camera;
std::shared_ptr<Vireon::Cam> sharedCamera;
std::vector<Vireon::Cam> cameras;
std::unique_ptr<Vireon::CamUtils> utils;
std::unique_ptr<Vireon::Image> image;

namespace {

int Connected() {
    camera = std::make_unique<Vireon::Cam>();
    camera->Connect(kSerial);
    return camera->GetImage(20000).IsEmpty() ? probe::Fail("no image") : 0;
}

// <kind>-<camera> of a late-enable case.
int LateEnable(const std::string& what) {
    using Enable = void (*)(Vireon::Cam&);
    struct Case {
        const char* kind;
        Enable enable;
    };
    static const Case cases[] = {
        {"image", [](Vireon::Cam& cam) { cam.EnableImageCallback(counter); }},
        {"event", [](Vireon::Cam& cam) { cam.EnableEventCallback(ignoreEvents, "FrameStart"); }},
        {"pnp", [](Vireon::Cam& cam) { cam.EnablePnPEventCallback(ignoreEvents); }},
    };
    lateCall.expectedClassName = "NoAccessException";
    lateCall.expectedText = kEndedText;
    if (what == "list") {
        if (Vireon::CamInfoList::Get().size() != 1) {
            return probe::Fail("the list misses the camera");
        }
        lateCall.call = [] { Vireon::CamInfoList::Get().EnablePnPEventCallback(ignoreEvents); };
        return 0;
    }
    for (const Case& c : cases) {
        const Enable enable = c.enable;
        if (what == std::string(c.kind) + "-before") {
            lateCall.camera = std::make_unique<Vireon::Cam>();
            lateCall.camera->Connect(kSerial);
            lateCall.call = [enable] { enable(*lateCall.camera); };
            return 0;
        }
        if (what == std::string(c.kind) + "-after") {
            lateCall.call = [enable] {
                lateCall.camera = std::make_unique<Vireon::Cam>();
                enable(*lateCall.camera);
            };
            return Connected();  // the library is in use, and ends before the global goes
        }
    }
    return probe::Fail("unknown case");
}

int Run(const std::string& scenario) {
    if (scenario == "unconnected") {
        camera = std::make_unique<Vireon::Cam>();
        return 0;
    }
    if (scenario == "connected") {
        return Connected();
    }
    if (scenario == "disconnected") {
        const int status = Connected();
        camera->Disconnect();
        return status;
    }
    if (scenario == "callback") {
        sharedCamera = std::make_shared<Vireon::Cam>();
        sharedCamera->Connect(kSerial);
        sharedCamera->EnableImageCallback(counter);
        return 0;
    }
    if (scenario == "list-first") {
        if (Vireon::CamInfoList::Get().size() != 1) {
            return probe::Fail("the list misses the camera");
        }
        return Connected();
    }
    if (scenario == "image") {
        Vireon::Cam cam;
        cam.Connect(kSerial);
        image = std::make_unique<Vireon::Image>(cam.GetImage(20000));
        return image->IsEmpty() ? probe::Fail("no image") : 0;
    }
    if (scenario == "vector") {
        cameras.resize(2);
        cameras[0].Connect(kSerial);
        return 0;
    }
    if (scenario == "utils") {
        Vireon::Cam cam;
        cam.Connect(kSerial);
        utils = std::make_unique<Vireon::CamUtils>(cam.GetUtils());
        return 0;
    }
    if (scenario == "update-mode") {
        const int status = Connected();
        utils = std::make_unique<Vireon::CamUtils>(camera->GetUtils());
        utils->camUpdate.EnableUpdateMode(false);
        return status;
    }
    if (scenario == "user-buffer") {
        camera = std::make_unique<Vireon::Cam>();
        camera->Connect(kSerial);
        userMemory.resize(static_cast<std::size_t>(camera->f().PayloadSize.Get()));
        userBuffer = std::make_unique<Vireon::BufferBase>();
        userBuffer->RegisterMemory(userMemory.data(), userMemory.size());
        camera->AddUserBuffer(userBuffer.get()).SetUserBufferMode(true);
        image = std::make_unique<Vireon::Image>(camera->GetImage(20000));
        return image->IsEmpty() ? probe::Fail("no image in the user buffer") : 0;
    }
    if (scenario == "converted") {
        Vireon::Cam cam;
        cam.Connect(kSerial);
        image = std::make_unique<Vireon::Image>(cam.GetImage(20000).Convert(Vireon::ZylString("Mono16")));
        return image->IsEmpty() ? probe::Fail("no converted image") : 0;
    }
    if (scenario == "late-connect") {
        lateCall.call = [] { Vireon::Cam().Connect(kSerial); };
        lateCall.expectedClassName = "NoAccessException";
        lateCall.expectedText = kEndedText;
        return Connected();
    }
    if (scenario == "late-list") {
        if (Vireon::CamInfoList::Get().size() != 1) {
            return probe::Fail("the list misses the camera");
        }
        lateCall.call = [] {
            Vireon::CamInfoList& list = Vireon::CamInfoList::Get();
            try {
                list.Refresh();
            } catch (...) {
                if (list.size() != 1 || std::string(list[0].GetSerialNumber().c_str()) != kSerial) {
                    std::puts("the list lost its description");
                    std::_Exit(3);
                }
                throw;
            }
        };
        lateCall.expectedClassName = "NoAccessException";
        lateCall.expectedText = kEndedText;
        return 0;
    }
    if (scenario == "late-read") {
        lateCall.camera = std::make_unique<Vireon::Cam>();
        lateCall.camera->Connect(kSerial);
        lateCall.call = [] { lateCall.camera->f().PayloadSize.Get(); };
        lateCall.expectedClassName = "NotConnectedException";
        lateCall.expectedText = "No device connected!";
        return 0;
    }
    const std::string lateEnable = "late-enable-";
    if (scenario.rfind(lateEnable, 0) == 0) {
        return LateEnable(scenario.substr(lateEnable.size()));
    }
    return probe::Fail("unknown case");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    probe::BuildWorld(kSerial);
    const int status = Run(scenario);
    if (status == 0) {
        std::puts("done");
    }
    return status;
}
