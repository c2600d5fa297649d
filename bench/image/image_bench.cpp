// Images of 2448 x 2048 pixels: conversion of a BayerRG8 camera image to BGR8, and saving
// a BGR8 image as a BMP file beside a plain write of the same number of bytes to the same
// folder (Save reverses and pads rows, so it should stay close to the plain write).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace Sim = TARVEX2::Sim;

namespace {

constexpr std::int64_t kWidth = 2448;
constexpr std::int64_t kHeight = 2048;
// 54 header bytes plus three bytes per pixel; a row of 2448 * 3 = 7344 bytes is already a multiple
// of four, so no padding is added and the total is 15,040,566.
constexpr std::uint64_t kBmpBytes = 54 + static_cast<std::uint64_t>(kWidth) * 3 * kHeight;

// A connected Bayer camera whose one pushed frame is kept as an image.
class BayerCamera {
public:
    // Sets the pixel format and the pushed frame source before connecting, then pushes exactly one
    // frame and waits up to 5000 ms for it; if none arrives, the image stays empty and each
    // benchmark skips with an error.
    BayerCamera() {
        Sim::ResetWorld();
        const std::string interfaceId = Sim::AddInterface(Sim::AddProducer(Sim::ProducerSpec()), {});
        Sim::DeviceSpec spec;
        spec.serial = "IMGBENCH";
        spec.kind = "bayer";
        spec.sensorWidth = kWidth;
        spec.sensorHeight = kHeight;
        id = Sim::AddDevice(interfaceId, spec);
        Sim::SetNodeValue(id, "PixelFormat", "BayerRG8");
        Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
        cam.Connect("IMGBENCH");
        Sim::PushFrame(id);
        image = cam.GetImage(5000);
    }
    ~BayerCamera() {
        // Teardown runs in reverse of the constructor: image first, then the connection, then the
        // simulated world.
        image = Vireon::Image();
        cam.Disconnect();
        Sim::ResetWorld();
    }

    std::string id;
    Vireon::Cam cam;
    Vireon::Image image;
};

std::string BenchFile(const char* name) {
    // The process id in the name keeps concurrent benchmark processes from writing the same file
    // in the shared temp folder.
    return (std::filesystem::temp_directory_path() / (std::string("vireon_bench_") + std::to_string(::getpid()) +
                                                      "_" + name))
        .string();
}

void BM_ConvertBayerRG8ToBGR8(benchmark::State& state) {
    BayerCamera camera;
    if (camera.image.IsEmpty()) {
        state.SkipWithError("no image");
        return;
    }
    for (auto _ : state) {
        Vireon::Image converted = camera.image.Convert(Vireon::ZylString("BGR8"));
        benchmark::DoNotOptimize(converted.GetImageData());
    }
    // One byte per input pixel for BayerRG8: 5,013,504 bytes per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_ConvertBayerRG8ToBGR8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveBgr8Bmp(benchmark::State& state) {
    BayerCamera camera;
    // Converted once, outside the loop, so only Save is timed; every iteration overwrites the same
    // path.
    const Vireon::Image bgr = camera.image.Convert(Vireon::ZylString("BGR8"));
    if (bgr.IsEmpty()) {
        state.SkipWithError("no image");
        return;
    }
    const std::string path = BenchFile("save.bmp");
    for (auto _ : state) {
        bgr.Save(path.c_str());
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBmpBytes));
}
BENCHMARK(BM_SaveBgr8Bmp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWriteOfTheSameBytes(benchmark::State& state) {
    const std::vector<char> bytes(kBmpBytes, 0x5A);
    const std::string path = BenchFile("plain.bin");
    for (auto _ : state) {
        // Opening with trunc and closing inside the loop rewrites the whole file each pass, as
        // Save does, and makes fail() cover the final flush.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (out.fail()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBmpBytes));
}
BENCHMARK(BM_PlainWriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
