// Cost of the core paths that every subsystem runs often: a trace line while tracing is off (and on,
// into a log file), iterating a string list, and an event through a manager's queue.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "core/TraceMessage.h"
#include "core/ZylEventManager.h"
#include "vireon/ZylStringList.h"
#include "vireon/ZylTrace.h"

namespace {

void TraceLineWhileOff(benchmark::State& state) {
    int object = 0;
    for (auto _ : state) {
        TraceMessage(1, "Called", "", "Vireon::CamBase::IsConnected", &object);
    }
}
BENCHMARK(TraceLineWhileOff)->Threads(1)->Threads(4);

void TraceLineIntoLogFile(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() / "vireon_core_bench.log").string();
    Vireon::ZylTrace().EnableLogfile(path.c_str());
    int object = 0;
    for (auto _ : state) {
        TraceMessage(2, "Called with 42", "HL-Cam(0001)", "Vireon::CamBase::SetImageBufferCount", &object);
    }
    Vireon::ZylTrace().DisableLogfile();
    std::filesystem::remove(path);
}
BENCHMARK(TraceLineIntoLogFile);

void IterateStringList(benchmark::State& state) {
    Vireon::ZylStringList list;
    for (int i = 0; i < state.range(0); ++i) {
        list.push_back("ExposureTime");
    }
    for (auto _ : state) {
        std::uint64_t bytes = 0;
        for (Vireon::ZylStringListIterator it = list.begin(); it != list.end(); ++it) {
            bytes += (*it).length();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(IterateStringList)->Arg(100);

void AddAndPollEvent(benchmark::State& state) {
    ZylEventManager manager;
    for (auto _ : state) {
        manager.AddEvent(std::make_shared<EventInternal>("ExposureEnd", 0x9001, "dev", 0));
        benchmark::DoNotOptimize(manager.GetEvent(0));
    }
}
BENCHMARK(AddAndPollEvent);

}  // namespace

BENCHMARK_MAIN();
