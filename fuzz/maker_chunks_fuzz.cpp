// Camera data: the maker's chunk block at the start of a buffer. Each input is decoded directly
// (any length) and also pushed as the start of a frame of a camera with that chunk enabled; the
// image's chunk values are then read and its emulated gain selector switched through.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "camera/camera_test_world.h"
#include "image/FreeformatHeader.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace {

namespace Sim = TARVEX2::Sim;

struct MakerCamera {
    MakerCamera() {
        Sim::DeviceSpec device;
        device.serial = "FUZZ1";
        device.sensorWidth = 16;
        device.sensorHeight = 8;
        device.makerChunks = true;
        id = Sim::AddDevice(world.interfaceId, device);
        Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
        cam.Connect("FUZZ1");
        cam.EnableChunk("FreeformatHeader2");
    }

    camtest::World world;
    std::string id;
    Vireon::Cam cam;
};

MakerCamera& Camera() {
    static MakerCamera camera;
    return camera;
}

void ReadEveryChunk(Vireon::FeatureList& chunks) {
    for (Vireon::FeatureListIterator it = chunks.begin(); it != chunks.end(); ++it) {
        Vireon::Feature& feature = *it;
        try {
            feature.GetString();
            feature.GetInt();
        } catch (const Vireon::ZylException&) {
        }
    }
    if (!chunks.HasFeature("GainSelector")) {
        return;
    }
    Vireon::Feature& selector = chunks["GainSelector"];
    const Vireon::FeatureList& entries = selector.GetEnumValueList();
    for (Vireon::FeatureListIterator it = entries.begin(); it != entries.end(); ++it) {
        selector.SetString(it.GetName());
        chunks["GainRaw"].GetInt();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Camera();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto header = DecodeFreeformatHeader(data, size)) {
        FreeformatPixelFormatName(header->dataFormat);
    }

    MakerCamera& camera = Camera();
    Sim::FrameSpec frame;
    frame.data.assign(data, data + size);
    if (!Sim::PushFrame(camera.id, frame)) {
        return 0;
    }
    try {
        Vireon::Image image = camera.cam.GetImage(1000);
        if (!image.IsEmpty()) {
            ReadEveryChunk(image.GetChunkList());
        }
    } catch (const Vireon::ZylException&) {
    }
    return 0;
}
