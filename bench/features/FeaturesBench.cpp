// Feature lookup, iteration and adjusted writes on a simulated camera with about 2,000 nodes.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "camera/CameraConnector.h"
#include "feature/FeatureListInternal.h"
#include "tarvex2/tarvex2.h"
#include "tarvex2/sim.h"

namespace {

constexpr int kExtraNodes = 1800;

// A camera whose remote node map carries the standard nodes plus kExtraNodes integers,
// bound into a feature list the way a connected camera binds it.
class LargeCamera {
public:
    LargeCamera()
    {
        TARVEX2::Sim::ResetWorld();
        const std::string producer = TARVEX2::Sim::AddProducer({});
        const std::string interfaceId = TARVEX2::Sim::AddInterface(producer, {});
        TARVEX2::Sim::DeviceSpec spec;
        spec.serial = "B1";
        for (int i = 0; i < kExtraNodes; ++i) {
            TARVEX2::Sim::NodeSpec node;
            node.name = "BenchNode" + std::to_string(i);
            node.type = "IInteger";
            node.value = "0";
            node.min = "0";
            node.max = "1000";
            node.inc = "4";
            node.displayName = "Bench node " + std::to_string(i);
            spec.nodes.push_back(node);
        }
        const std::string id = TARVEX2::Sim::AddDevice(interfaceId, spec);
        TARVEX2::Device* device = TARVEX2::Sim::FindDevice(id);
        device->Open();
        connector = CameraConnector::Make();
        connector->SetIdentity(id, "HL-Cam(B1)");
        connector->connected = true;
        connector->synchronFeatureMode = false; // measure the write and its adjustment, not a stream restart
        list.Connect(device->GetRemoteNodeList(), connector);
        for (int i = 0; i < kExtraNodes; i += 7) {
            names.push_back("BenchNode" + std::to_string(i));
        }
    }

    std::shared_ptr<CameraConnector> connector;
    FeatureListInternal list;
    std::vector<std::string> names;
};

LargeCamera& Camera()
{
    static LargeCamera camera;
    return camera;
}

void GetFeatureHit(benchmark::State& state)
{
    LargeCamera& camera = Camera();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&camera.list[camera.names[i]]);
        i = (i + 1) % camera.names.size();
    }
    state.counters["nodes"] = static_cast<double>(camera.list.GetSize());
}
BENCHMARK(GetFeatureHit);

void HasFeatureMiss(benchmark::State& state)
{
    LargeCamera& camera = Camera();
    const Vireon::ZylString missing("NoSuchFeature");
    for (auto _ : state) {
        benchmark::DoNotOptimize(camera.list.HasFeature(missing));
    }
}
BENCHMARK(HasFeatureMiss);

// The other lookups that resolve display names after the exact name missed.
void IsReadableMiss(benchmark::State& state)
{
    LargeCamera& camera = Camera();
    const Vireon::ZylString missing("NoSuchFeature");
    for (auto _ : state) {
        benchmark::DoNotOptimize(camera.list.IsReadable(missing));
    }
}
BENCHMARK(IsReadableMiss);

void IsWritableMiss(benchmark::State& state)
{
    LargeCamera& camera = Camera();
    const Vireon::ZylString missing("NoSuchFeature");
    for (auto _ : state) {
        benchmark::DoNotOptimize(camera.list.IsWritable(missing));
    }
}
BENCHMARK(IsWritableMiss);

void FindMiss(benchmark::State& state)
{
    LargeCamera& camera = Camera();
    const Vireon::ZylString missing("NoSuchFeature");
    for (auto _ : state) {
        benchmark::DoNotOptimize(camera.list.find(missing));
    }
}
BENCHMARK(FindMiss);

// A display name of a node in the middle of the list.
void FindByDisplayName(benchmark::State& state)
{
    LargeCamera& camera = Camera();
    const Vireon::ZylString shown("Bench node 900");
    for (auto _ : state) {
        benchmark::DoNotOptimize(camera.list.find(shown));
    }
}
BENCHMARK(FindByDisplayName);

void FullIteration(benchmark::State& state)
{
    LargeCamera& camera = Camera();
    for (auto _ : state) {
        std::size_t visited = 0;
        const Vireon::FeatureListIterator end = camera.list.end();
        for (Vireon::FeatureListIterator it = camera.list.begin(); it != end; ++it) {
            benchmark::DoNotOptimize(&*it);
            ++visited;
        }
        benchmark::DoNotOptimize(visited);
    }
}
BENCHMARK(FullIteration);

void SetIntAdjusted(benchmark::State& state)
{
    LargeCamera& camera = Camera();
    Vireon::Feature& feature = camera.list["BenchNode100"];
    int64_t value = 0;
    for (auto _ : state) {
        feature.SetInt(value); // off the grid half of the time: adjusted onto it
        value = (value + 2) % 1000;
    }
}
BENCHMARK(SetIntAdjusted);

} // namespace

BENCHMARK_MAIN();
