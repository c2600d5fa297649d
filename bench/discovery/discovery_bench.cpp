// Discovery at scale: N cameras on one interface, none with a discovery delay, so the figures are
// the library's own cost. Refresh rescans the camera list; Connect opens one camera by serial
// number (the last one, so the matcher walks the whole list); disconnecting is not timed.

#include <benchmark/benchmark.h>

#include <string>

#include "tarvex2/sim.h"
#include "vireon/vireon.h"

namespace Sim = TARVEX2::Sim;

namespace {

std::string Serial(int64_t index) { return std::to_string(30000000 + index); }

void MakeWorld(int64_t cameras) {
    Sim::ResetWorld();
    const std::string interfaceId = Sim::AddInterface(Sim::AddProducer(Sim::ProducerSpec()), {});
    for (int64_t i = 0; i < cameras; ++i) {
        Sim::DeviceSpec spec;
        spec.serial = Serial(i);
        Sim::AddDevice(interfaceId, spec);
    }
    Vireon::CamInfoList::Get().Refresh();
}

void BM_Refresh(benchmark::State& state) {
    MakeWorld(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Vireon::CamInfoList::Get().Refresh());
    }
    state.SetComplexityN(state.range(0));
}

void BM_Connect(benchmark::State& state) {
    MakeWorld(state.range(0));
    const std::string serial = Serial(state.range(0) - 1);
    for (auto _ : state) {
        Vireon::Cam cam;
        cam.Connect(serial.c_str());
        state.PauseTiming();
        cam.Disconnect();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Refresh)->RangeMultiplier(4)->Range(100, 1600)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_Connect)->RangeMultiplier(4)->Range(100, 1600)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
