// Loads JSON worlds of one interface with N devices that give only their serial, as a test of
// many cameras would. Counters per device: heap_kB (bytes allocated and kept, from the allocator's
// own count: a loaded world stays allocated), rss_kB (resident memory the load added) and ms (load
// time). Each load keeps its world, so every case runs once.
// EnumerationEntries loads one camera with an enumeration node of N entries, given as an object
// ({"E0": 0, ...}: N keys in one object) or as an array of names; its counter ms is the whole load.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <tarvex2/sim.h>

namespace {

std::string WorldOf(long devices)
{
    std::string json = R"({"producers": [{"tlType": "U3V", "interfaces": [{"id": "bus0", "devices": [)";
    for (long i = 0; i < devices; ++i)
        json += (i ? ", " : "") + std::string(R"({"serial": ")") + std::to_string(100000 + i) + "\"}";
    return json + "]}]}]}";
}

double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double ResidentBytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void LoadWorld(benchmark::State& state)
{
    const long devices = state.range(0);
    const std::string json = WorldOf(devices);
    TARVEX2::Sim::ResetWorld();
    double heap = 0, resident = 0, seconds = 0;
    for (auto _ : state) {
        const double heapBefore = HeapBytes(), residentBefore = ResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        TARVEX2::Sim::LoadWorldJson(json);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        heap = HeapBytes() - heapBefore;
        resident = ResidentBytes() - residentBefore;
    }
    const auto perDevice = static_cast<double>(devices);
    state.counters["heap_kB"] = heap / 1024 / perDevice;
    state.counters["rss_kB"] = resident / 1024 / perDevice;
    state.counters["ms"] = seconds * 1000 / perDevice;
    state.SetLabel(std::to_string(json.size() / 1024) + " KB of JSON");
}

std::string EnumerationWorldOf(long entries, bool asObject)
{
    std::string list;
    for (long i = 0; i < entries; ++i) {
        list += i ? ", " : "";
        list += asObject ? "\"E" + std::to_string(i) + "\": " + std::to_string(i) : "\"E" + std::to_string(i) + "\"";
    }
    return R"({"producers": [{"tlType": "U3V", "interfaces": [{"id": "bus0", "devices": [{"serial": "9001", )"
           R"("nodes": [{"name": "hlMany", "type": "IEnumeration", "entries": )" +
           (asObject ? "{" + list + "}" : "[" + list + "]") + "}]}]}]}]}";
}

void EnumerationEntries(benchmark::State& state)
{
    const long entries = state.range(0);
    const bool asObject = state.range(1) != 0;
    const std::string json = EnumerationWorldOf(entries, asObject);
    TARVEX2::Sim::ResetWorld();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TARVEX2::Sim::LoadWorldJson(json);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    TARVEX2::Sim::ResetWorld();
    state.counters["ms"] = seconds * 1000;
    state.SetLabel(std::string(asObject ? "object, " : "array, ") + std::to_string(json.size() / 1024) +
                   " KB of JSON");
}

} // namespace

BENCHMARK(EnumerationEntries)
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWorld)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
