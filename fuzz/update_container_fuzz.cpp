// Files from outside: a firmware update container. Each input is written to a file and named as
// the update file of a connected camera in update mode; every update it lists is read and
// installed. The camera stays in update mode throughout, so that no stream thread runs while
// libFuzzer checks for leaks after an input: a running thread's locals can show up as leaks there.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
        }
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
        ReadAndInstall(camera.update);
    } catch (const Vireon::ZylException&) {
    }
    return 0;
}
