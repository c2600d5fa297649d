// Memory over plug-in load and unload in one process on one simulated world: each cycle loads
// kestrovan_plugin into a host, connects the model's cameras, publishes frames for a while,
// and shuts down and unloads. Reports resident memory after the warm-up and at the end, and
// what the C heap holds (in use, and taken from the system). Every 10 cycles one line goes to
// standard error. Args: number of cameras (1: 21000001; 3: every camera of the default world).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <malloc.h>
#include <unistd.h>

#include <solvane/host/Host.h>

#include "tarvex2/sim.h"

namespace {

using namespace std::chrono_literals;

constexpr int kCycles = 100;
constexpr int kWarmUpCycles = 20;
constexpr auto kPublishing = 300ms;
constexpr auto kConnectDeadline = 10000ms;
constexpr const char* kSerials[] = {"21000001", "21000002", "31000001"};

std::string cameraName(int index) { return "camera" + std::to_string(index); }

std::string model(int cameras) {
    std::string text = R"({"elements": [)";
    for (int i = 0; i < cameras; ++i) {
        if (i > 0) text += ", ";
        text += R"({"skill": "GenICam", "class": "Camera", "name": ")" + cameraName(i) +
                R"(", "config": {"cameraIdentifier": ")" + kSerials[i] + R"("}})";
    }
    return text + "]}";
}

double residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// One load, run and unload; false when a camera did not connect in time.
bool cycle(const std::string& text, int cameras) {
    solvane::host::Host host(KESTROVAN_PLUGIN_MODULE);
    host.loadModelText(text);
    host.realize();
    host.runStartup();
    host.runPreOperational();
    bool connected = true;
    for (int i = 0; i < cameras; ++i) {
        connected = host.waitForEventCount(cameraName(i), "connected", 1, kConnectDeadline) && connected;
    }
    host.startTimer();
    std::this_thread::sleep_for(kPublishing);
    host.stopTimer();
    host.shutdown();
    return connected;
}

void BM_LoadRunUnload(benchmark::State& state) {
    const int cameras = static_cast<int>(state.range(0));
    const std::string text = model(cameras);
    TARVEX2::Sim::LoadDefaultWorld();
    int done = 0;
    int unconnected = 0;
    double warmedUp = 0;
    for (auto _ : state) {
        if (!cycle(text, cameras)) ++unconnected;
        ++done;
        if (done == kWarmUpCycles) warmedUp = residentKiB();
        if (done % 10 == 0) {
            const struct mallinfo2 heap = mallinfo2();
            std::fprintf(stderr, "cameras %d cycle %4d: resident %6.0f KiB, heap in use %6zu KiB, from system %6zu KiB\n",
                         cameras, done, residentKiB(), (heap.uordblks + heap.hblkhd) / 1024,
                         (heap.arena + heap.hblkhd) / 1024);
        }
    }
    const struct mallinfo2 heap = mallinfo2();
    state.counters["rss_warm_KiB"] = warmedUp;
    state.counters["rss_end_KiB"] = residentKiB();
    state.counters["heap_in_use_KiB"] = static_cast<double>(heap.uordblks + heap.hblkhd) / 1024.0;
    state.counters["heap_system_KiB"] = static_cast<double>(heap.arena + heap.hblkhd) / 1024.0;
    state.counters["unconnected"] = unconnected;
}

}  // namespace

BENCHMARK(BM_LoadRunUnload)->Arg(1)->Arg(3)->Iterations(kCycles)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
