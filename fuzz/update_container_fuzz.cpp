// Files from outside: a firmware update container. Each input is written to a file and named as
// the update file of a connected camera in update mode; every update it lists is read and
// installed. The camera stays in update mode throughout, so that no stream thread runs while
// libFuzzer checks for leaks after an input: a running thread's locals can show up as leaks there.
// A refusal must name the container in the stand-in's own words, not the JSON library's; an
// installed update must leave the camera at the update's version, never at none.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "camera/camera_test_world.h"
#include "vireon/vireon.h"

namespace {

struct UpdateCamera {
    UpdateCamera() { update.EnableUpdateMode(false); }
    ~UpdateCamera() { std::remove(containerPath.c_str()); }

    camtest::World world;
    Vireon::Cam cam;
    Vireon::CamUpdate update = [this] {
        world.AddCamera("FUZZ1", 200.0, "HL-Cam");
        cam.Connect("FUZZ1");
        return cam.GetUtils().camUpdate;
    }();
    const std::string containerPath = "/tmp/vireon_update_fuzz_" + std::to_string(getpid()) + ".json";
};

UpdateCamera& Camera() {
    static UpdateCamera camera;
    return camera;
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void ReadAndInstall(Vireon::CamUpdate& update) {
    // A container may list many updates; a few show every path.
    const std::uint32_t count = std::min<std::uint32_t>(update.GetUpdateCount(), 4);
    for (std::uint32_t index = 0; index <= count; ++index) {
        for (const auto& step : {&Vireon::CamUpdate::GetUpdateDescription, &Vireon::CamUpdate::GetUpdateFirmwareVersion,
                                 &Vireon::CamUpdate::GetDeviceFirmwareVersion}) {
            try {
                (update.*step)(index);
            } catch (const Vireon::ZylException&) {
            }
        }
        try {
            update.StartUpdate(index);
        } catch (const Vireon::ZylException&) {
            continue;
        }
        const std::string installed = update.GetDeviceFirmwareVersion(index).c_str();
        Check(!installed.empty() && installed == update.GetUpdateFirmwareVersion(index).c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Camera();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    UpdateCamera& camera = Camera();
    std::ofstream(camera.containerPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        camera.update.SetUpdateFile(camera.containerPath.c_str());
    } catch (const Vireon::ZylException& refusal) {
        // Keys from the input appear in the text, so the check is on its form: the stand-in's own
        // wording, naming the file; the JSON library's texts never had that form.
        const std::string form = "InvalidArgumentException: update container '" + camera.containerPath + "': ";
        Check(std::string(refusal.GetDescription()).rfind(form, 0) == 0);
        return 0;
    }
    try {
        ReadAndInstall(camera.update);
    } catch (const Vireon::ZylException&) {
    }
    return 0;
}
