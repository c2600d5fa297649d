// Frame delivery: frames per second and fill-to-delivery latency (median, 99th
// percentile) for small and large payloads, by polling, by callback, and by a loop on
// the simulated data stream itself for comparison. A pusher thread fills buffers as fast
// as the stream hands them out and stamps each with the fill time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tarvex2/sim.h"
#include "tarvex2/tarvex2.h"
#include "vireon/vireon.h"

namespace Sim = TARVEX2::Sim;

namespace {

uint64_t NowNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A camera whose frames come only from the pusher; width x height Mono8 bytes each.
std::string MakeWorld(int64_t width, int64_t height) {
    Sim::ResetWorld();
    Sim::ProducerSpec producer;
    const std::string interfaceId = Sim::AddInterface(Sim::AddProducer(producer), {});
    Sim::DeviceSpec spec;
    spec.serial = "B1";
    spec.sensorWidth = width;
    spec.sensorHeight = height;
    const std::string id = Sim::AddDevice(interfaceId, spec);
    Sim::SetFrameSource(id, Sim::FrameSource::Pushed);
    return id;
}

class Pusher {
public:
    explicit Pusher(std::string deviceId) : id(std::move(deviceId)), thread([this] { Run(); }) {}
    ~Pusher() {
        stop = true;
        thread.join();
    }

private:
    void Run() {
        Sim::FrameSpec frame;
        while (!stop) {
            frame.timestamp = NowNs();
            if (!Sim::PushFrame(id, frame)) {
                std::this_thread::yield();
            }
        }
    }
    std::string id;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class Latencies {
public:
    void Add(uint64_t fillNs) {
        const uint64_t now = NowNs();
        std::lock_guard<std::mutex> lock(mutex);
        samples.push_back(now > fillNs ? now - fillNs : 0);
    }
    void Report(benchmark::State& state) {
        std::lock_guard<std::mutex> lock(mutex);
        if (samples.empty()) {
            return;
        }
        std::sort(samples.begin(), samples.end());
        state.counters["median_us"] = samples[samples.size() / 2] / 1000.0;
        state.counters["p99_us"] = samples[samples.size() * 99 / 100] / 1000.0;
    }

private:
    std::mutex mutex;
    std::vector<uint64_t> samples;
};

void SetPayload(benchmark::State& state, int64_t& width, int64_t& height) {
    if (state.range(0) == 0) {
        width = 32;  // 1 KB
        height = 32;
    } else {
        width = 2560;  // 5 MB
        height = 2048;
    }
    state.SetLabel(state.range(0) == 0 ? "1KB" : "5MB");
}

void BM_Polling(benchmark::State& state) {
    int64_t w, h;
    SetPayload(state, w, h);
    const std::string id = MakeWorld(w, h);
    Vireon::Cam cam;
    cam.Connect("B1");
    Latencies latencies;
    {
        Pusher pusher(id);
        for (auto _ : state) {
            Vireon::Image image = cam.GetImage(1000);
            latencies.Add(image.GetTimestamp());
        }
    }
    cam.Disconnect();
    state.SetItemsProcessed(state.iterations());
    latencies.Report(state);
}

// The library's own cost per polled image: images wait already, so no call waits for a frame.
void BM_PollingQueued(benchmark::State& state) {
    const std::string id = MakeWorld(32, 32);
    Vireon::Cam cam;
    cam.Connect("B1");
    cam.SetImageBufferCycleCount(10);
    int64_t images = 0;
    for (auto _ : state) {
        while (Sim::PushFrame(id)) {
        }
        for (;;) {
            const Sim::StreamReport report = Sim::GetStreamReport(id);
            if (report.awaitingDelivery == 0 && report.queued == 0) {
                break;
            }
            std::this_thread::yield();
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) {
            Vireon::Image image = cam.GetImage(0);
            images += image.GetTimestamp() != 0 ? 1 : 0;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 10);
    }
    cam.Disconnect();
    state.counters["got"] = static_cast<double>(images) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PollingQueued)->UseManualTime();

class RecordingCallback : public Vireon::ZylImageCallback {
public:
    Latencies latencies;
    std::atomic<int64_t> received{0};
    void ImageCallback(const Vireon::Image& image) override {
        latencies.Add(image.GetTimestamp());
        ++received;
    }
};

void BM_Callback(benchmark::State& state) {
    int64_t w, h;
    SetPayload(state, w, h);
    const std::string id = MakeWorld(w, h);
    Vireon::Cam cam;
    cam.Connect("B1");
    RecordingCallback callback;
    cam.EnableImageCallback(callback);
    {
        Pusher pusher(id);
        int64_t target = 0;
        for (auto _ : state) {
            ++target;
            while (callback.received < target) {
                std::this_thread::yield();
            }
        }
    }
    cam.DisableImageCallback();
    cam.Disconnect();
    state.SetItemsProcessed(state.iterations());
    callback.latencies.Report(state);
}

// The same frames taken straight from the simulated data stream, without the library.
void BM_DirectStream(benchmark::State& state) {
    int64_t w, h;
    SetPayload(state, w, h);
    const std::string id = MakeWorld(w, h);
    TARVEX2::Device* device = Sim::FindDevice(id);
    device->Open();
    TARVEX2::DataStreamList* streams = device->GetDataStreams();
    streams->Refresh();
    TARVEX2::DataStream* stream = streams->At(0);
    stream->Open();
    const uint64_t payload = static_cast<uint64_t>(device->GetRemoteNode("PayloadSize")->GetInt());
    std::vector<std::unique_ptr<unsigned char[]>> memory;
    std::vector<std::unique_ptr<TARVEX2::Buffer>> buffers;
    for (int i = 0; i < 10; ++i) {
        memory.emplace_back(new unsigned char[payload]);
        buffers.emplace_back(new TARVEX2::Buffer(memory.back().get(), payload));
        stream->GetBufferList()->Add(buffers.back().get());
    }
    stream->GetBufferList()->FlushAllToInputQueue();
    stream->StartAcquisitionContinuous();
    device->GetRemoteNode("AcquisitionStart")->Execute();
    Latencies latencies;
    {
        Pusher pusher(id);
        for (auto _ : state) {
            TARVEX2::Buffer* buffer = nullptr;
            while (buffer == nullptr) {
                buffer = stream->GetFilledBuffer(1000);
            }
            latencies.Add(buffer->GetTimestamp());
            buffer->QueueBuffer();
        }
    }
    device->GetRemoteNode("AcquisitionStop")->Execute();
    stream->StopAcquisition();
    stream->GetBufferList()->DiscardAllBuffers();
    stream->GetBufferList()->clear();
    device->Close();
    state.SetItemsProcessed(state.iterations());
    latencies.Report(state);
}

BENCHMARK(BM_DirectStream)->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Polling)->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Callback)->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
