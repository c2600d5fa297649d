// Frame publishing: the Frame's image callback, from a camera image to the committed platform
// image with its metadata, beside a plain copy of the same bytes into a new buffer that
// replaces the previous one (what every published image needs at the least), and a copy into
// one reused buffer for reference.
// Sizes: 640x480 Mono8 and 2448x2048 BayerRG8; 16x8 Mono8 shows the fixed cost per image.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <solvane/skill/ElementFactory.h>

#include "plugin/Camera.h"
#include "plugin/Frame.h"
#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace Sim = TARVEX2::Sim;
using solvane::plugins::kestrovan::Camera;
using solvane::plugins::kestrovan::Frame;

namespace {

struct Format {
    const char* kind;
    std::int64_t width;
    std::int64_t height;
};

constexpr Format kFormats[] = {{"mono", 640, 480}, {"bayer", 2448, 2048}, {"mono", 16, 8}};

// A connected camera and one image it delivered (Mono8 or BayerRG8, the cameras' defaults).
class CameraImage {
public:
    explicit CameraImage(const Format& format) {
        Sim::ResetWorld();
        const std::string interfaceId = Sim::AddInterface(Sim::AddProducer({}), {});
        Sim::DeviceSpec spec;
        spec.serial = "FP000001";
        spec.kind = format.kind;
        spec.sensorWidth = format.width;
        spec.sensorHeight = format.height;
        const std::string id = Sim::AddDevice(interfaceId, spec);
        Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
        cam.Connect("FP000001");
        if (!Sim::PushFrame(id)) {
            throw std::runtime_error("no frame pushed");
        }
        image = cam.GetImage(5000);
        if (image.IsEmpty()) {
            throw std::runtime_error("no image");
        }
    }

    Vireon::Cam cam;
    Vireon::Image image;
};

void BM_PublishFrame(benchmark::State& state) {
    const Format& format = kFormats[state.range(0)];
    CameraImage camera(format);
    solvane::skill::ElementFactory factory;
    const std::shared_ptr<Camera> element = factory.make<Camera>(std::make_shared<const Camera::Siblings>());
    const std::shared_ptr<Frame> frame = factory.make<Frame>(*element);
    frame->realize();
    for (auto _ : state) {
        frame->ImageCallback(camera.image);
    }
    if (!frame->readState().current()->error.empty()) {
        state.SkipWithError(frame->readState().current()->error.c_str());
    }
    state.SetLabel(std::string(camera.image.GetPixelFormat().c_str()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * camera.image.GetSize()));
}

void BM_CopyToNewBuffer(benchmark::State& state) {
    const Format& format = kFormats[state.range(0)];
    CameraImage camera(format);
    const std::size_t size = camera.image.GetSize();
    const void* source = camera.image.GetImageData();
    std::unique_ptr<std::byte[]> previous;
    for (auto _ : state) {
        auto next = std::make_unique_for_overwrite<std::byte[]>(size);
        std::memcpy(next.get(), source, size);
        benchmark::DoNotOptimize(next.get());
        previous = std::move(next);
    }
    state.SetLabel(std::string(camera.image.GetPixelFormat().c_str()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_CopyToSameBuffer(benchmark::State& state) {
    const Format& format = kFormats[state.range(0)];
    CameraImage camera(format);
    const std::size_t size = camera.image.GetSize();
    const void* source = camera.image.GetImageData();
    const auto target = std::make_unique<std::byte[]>(size);
    for (auto _ : state) {
        std::memcpy(target.get(), source, size);
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(camera.image.GetPixelFormat().c_str()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

}  // namespace

BENCHMARK(BM_PublishFrame)->Arg(0)->Arg(1)->Arg(2)->MinTime(1.0);
BENCHMARK(BM_CopyToNewBuffer)->Arg(0)->Arg(1)->Arg(2)->MinTime(1.0);
BENCHMARK(BM_CopyToSameBuffer)->Arg(0)->Arg(1)->Arg(2)->MinTime(1.0);

BENCHMARK_MAIN();
