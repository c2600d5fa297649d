// Frame delivery: frames per second and fill-to-delivery latency (median, 99th
// percentile) for small and large payloads, by polling, by callback, and by a loop on
// the simulated data stream itself for comparison. A pusher thread fills buffers as fast
// as the stream hands them out and stamps each with the fill time.
//
// BM_DirectStream, BM_Polling and BM_Callback measure one way each, with the camera's default
// settings. BM_DeliveryRatio measures the ways in turns, several rounds, and reports the
// library's rates as ratios of the stream's own loop measured next to them (the median of the
// rounds' ratios), so that a change in the machine's load affects both sides of a ratio alike.
// Like the stream's own loop, its "polling" and "callback" take every frame: the image queue
// keeps as many buffers as there are (SetImageBufferCycleCount), so the pusher waits for the
// consumer in both. "newest" is polling with the default queue of one, where the library hands
// out the newest frame and gives older ones back unseen: the pusher then runs freely and most
// of its frames are dropped. BM_PollingQueued is the library's own cost per polled image,
// with images waiting already.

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

using Clock = std::chrono::steady_clock;

uint64_t NowNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

constexpr int64_t kBuffers = 10;  // the library's default buffer count; the stream loop uses as many

struct Payload {
    int64_t width;
    int64_t height;
    const char* label;
};

Payload PayloadOf(const benchmark::State& state) {
    return state.range(0) == 0 ? Payload{32, 32, "1KB"} : Payload{2560, 2048, "5MB"};
}

// A camera whose frames come only from the pusher; width x height Mono8 bytes each.
std::string MakeWorld(const Payload& payload) {
    Sim::ResetWorld();
    Sim::ProducerSpec producer;
    const std::string interfaceId = Sim::AddInterface(Sim::AddProducer(producer), {});
    Sim::DeviceSpec spec;
    spec.serial = "B1";
    spec.sensorWidth = payload.width;
    spec.sensorHeight = payload.height;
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
    // Without a free buffer it retries at once for a while, and only then gives up its core:
    // a yield on a busy machine can cost it a whole time slice.
    void Run() {
        Sim::FrameSpec frame;
        int misses = 0;
        while (!stop) {
            frame.timestamp = NowNs();
            if (Sim::PushFrame(id, frame)) {
                misses = 0;
            } else if (++misses % 1024 == 0) {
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
    // The q-quantile in microseconds; 0 without samples.
    double QuantileUs(double q) {
        std::lock_guard<std::mutex> lock(mutex);
        if (samples.empty()) {
            return 0.0;
        }
        const auto at = samples.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(samples.size() - 1) * q);
        std::nth_element(samples.begin(), at, samples.end());
        return static_cast<double>(*at) / 1000.0;
    }
    void Report(benchmark::State& state, const std::string& prefix = "") {
        state.counters[prefix + "median_us"] = QuantileUs(0.5);
        state.counters[prefix + "p99_us"] = QuantileUs(0.99);
    }

private:
    std::mutex mutex;
    std::vector<uint64_t> samples;
};

// The device's stream used directly: ten buffers, acquisition running.
class DirectStream {
public:
    explicit DirectStream(const std::string& id) : device(Sim::FindDevice(id)) {
        device->Open();
        TARVEX2::DataStreamList* streams = device->GetDataStreams();
        streams->Refresh();
        stream = streams->At(0);
        stream->Open();
        const auto payload = static_cast<uint64_t>(device->GetRemoteNode("PayloadSize")->GetInt());
        for (int64_t i = 0; i < kBuffers; ++i) {
            memory.emplace_back(new unsigned char[payload]);
            buffers.emplace_back(new TARVEX2::Buffer(memory.back().get(), payload));
            stream->GetBufferList()->Add(buffers.back().get());
        }
        stream->GetBufferList()->FlushAllToInputQueue();
        stream->StartAcquisitionContinuous();
        device->GetRemoteNode("AcquisitionStart")->Execute();
    }
    ~DirectStream() {
        device->GetRemoteNode("AcquisitionStop")->Execute();
        stream->StopAcquisition();
        stream->GetBufferList()->DiscardAllBuffers();
        stream->GetBufferList()->clear();
        device->Close();
    }
    DirectStream(const DirectStream&) = delete;
    DirectStream& operator=(const DirectStream&) = delete;

    // Waits for the next filled buffer, notes its latency and queues it again.
    void TakeOne(Latencies& latencies) {
        TARVEX2::Buffer* buffer = nullptr;
        while (buffer == nullptr) {
            buffer = stream->GetFilledBuffer(1000);
        }
        latencies.Add(buffer->GetTimestamp());
        buffer->QueueBuffer();
    }

private:
    TARVEX2::Device* device;
    TARVEX2::DataStream* stream = nullptr;
    std::vector<std::unique_ptr<unsigned char[]>> memory;
    std::vector<std::unique_ptr<TARVEX2::Buffer>> buffers;
};

class RecordingCallback : public Vireon::ZylImageCallback {
public:
    explicit RecordingCallback(Latencies& latencies) : latencies(latencies) {}
    void ImageCallback(const Vireon::Image& image) override {
        latencies.Add(image.GetTimestamp());
        received.fetch_add(1, std::memory_order_release);
    }
    Latencies& latencies;
    std::atomic<int64_t> received{0};
};

// ---------------------------------------------------------------- one way each

void BM_DirectStream(benchmark::State& state) {
    const Payload payload = PayloadOf(state);
    state.SetLabel(payload.label);
    const std::string id = MakeWorld(payload);
    Latencies latencies;
    {
        DirectStream stream(id);
        Pusher pusher(id);
        for (auto _ : state) {
            stream.TakeOne(latencies);
        }
    }
    state.SetItemsProcessed(state.iterations());
    latencies.Report(state);
}

void BM_Polling(benchmark::State& state) {
    const Payload payload = PayloadOf(state);
    state.SetLabel(payload.label);
    const std::string id = MakeWorld(payload);
    Vireon::Cam cam;
    cam.Connect("B1");
    if (state.range(1) > 1) {
        cam.SetImageBufferCycleCount(static_cast<uint64_t>(state.range(1)));
        state.SetLabel(std::string(payload.label) + " every frame");
    }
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

void BM_Callback(benchmark::State& state) {
    const Payload payload = PayloadOf(state);
    state.SetLabel(payload.label);
    const std::string id = MakeWorld(payload);
    Vireon::Cam cam;
    cam.Connect("B1");
    Latencies latencies;
    RecordingCallback callback(latencies);
    cam.EnableImageCallback(callback);
    {
        Pusher pusher(id);
        int64_t target = 0;
        for (auto _ : state) {
            ++target;
            while (callback.received.load(std::memory_order_acquire) < target) {
                std::this_thread::yield();
            }
        }
    }
    cam.DisableImageCallback();
    cam.Disconnect();
    state.SetItemsProcessed(state.iterations());
    latencies.Report(state);
}

// ---------------------------------------------------------------- in turns

// Frames delivered per second over `duration`, and their latencies.
double RunDirect(const std::string& id, Clock::duration duration, Latencies& latencies) {
    DirectStream stream(id);
    Pusher pusher(id);
    int64_t frames = 0;
    const auto start = Clock::now();
    const auto end = start + duration;
    while (Clock::now() < end) {
        stream.TakeOne(latencies);
        ++frames;
    }
    return static_cast<double>(frames) / std::chrono::duration<double>(Clock::now() - start).count();
}

// queued: how many images the library's queue keeps (1: only the newest).
double RunPolling(const std::string& id, int64_t queued, Clock::duration duration, Latencies& latencies) {
    Vireon::Cam cam;
    cam.Connect("B1");
    cam.SetImageBufferCycleCount(static_cast<uint64_t>(queued));
    int64_t frames = 0;
    double seconds = 0.0;
    {
        Pusher pusher(id);
        const auto start = Clock::now();
        const auto end = start + duration;
        while (Clock::now() < end) {
            Vireon::Image image = cam.GetImage(1000);
            latencies.Add(image.GetTimestamp());
            ++frames;
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    cam.Disconnect();
    return static_cast<double>(frames) / seconds;
}

double RunCallback(const std::string& id, Clock::duration duration, Latencies& latencies) {
    Vireon::Cam cam;
    cam.Connect("B1");
    cam.SetImageBufferCycleCount(static_cast<uint64_t>(kBuffers));
    RecordingCallback callback(latencies);
    cam.EnableImageCallback(callback);
    double rate = 0.0;
    {
        Pusher pusher(id);
        const int64_t before = callback.received.load(std::memory_order_acquire);
        const auto start = Clock::now();
        std::this_thread::sleep_for(duration);
        const int64_t frames = callback.received.load(std::memory_order_acquire) - before;
        rate = static_cast<double>(frames) / std::chrono::duration<double>(Clock::now() - start).count();
    }
    cam.DisableImageCallback();
    cam.Disconnect();
    return rate;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_DeliveryRatio(benchmark::State& state) {
    const Payload payload = PayloadOf(state);
    state.SetLabel(payload.label);
    const std::string id = MakeWorld(payload);
    const Clock::duration slice = state.range(0) == 0 ? std::chrono::milliseconds(500) : std::chrono::seconds(1);
    constexpr int kRounds = 3;
    Latencies direct, polling, callback, newest;
    std::vector<double> directRates, pollingRates, callbackRates, newestRates;
    std::vector<double> pollingRatios, callbackRatios, newestRatios;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const double d = RunDirect(id, slice, direct);
            const double p = RunPolling(id, kBuffers, slice, polling);
            const double c = RunCallback(id, slice, callback);
            const double n = RunPolling(id, 1, slice, newest);
            directRates.push_back(d);
            pollingRates.push_back(p);
            callbackRates.push_back(c);
            newestRates.push_back(n);
            pollingRatios.push_back(p / d);
            callbackRatios.push_back(c / d);
            newestRatios.push_back(n / d);
        }
    }
    state.counters["direct_fps"] = Median(directRates);
    state.counters["polling_fps"] = Median(pollingRates);
    state.counters["callback_fps"] = Median(callbackRates);
    state.counters["newest_fps"] = Median(newestRates);
    state.counters["polling_ratio"] = Median(pollingRatios);
    state.counters["callback_ratio"] = Median(callbackRatios);
    state.counters["newest_ratio"] = Median(newestRatios);
    direct.Report(state, "direct_");
    polling.Report(state, "polling_");
    callback.Report(state, "callback_");
    newest.Report(state, "newest_");
}

// ---------------------------------------------------------------- the library's own cost

void BM_PollingQueued(benchmark::State& state) {
    const std::string id = MakeWorld(Payload{32, 32, "1KB"});
    Vireon::Cam cam;
    cam.Connect("B1");
    cam.SetImageBufferCycleCount(10);
    int64_t images = 0;
    for (auto _ : state) {
        while (Sim::PushFrame(id)) {
        }
        // Every buffer waits in the library's queue once the stream holds none.
        for (;;) {
            const Sim::StreamReport report = Sim::GetStreamReport(id);
            if (report.awaitingDelivery == 0 && report.queued == 0) {
                break;
            }
            std::this_thread::yield();
        }
        const auto start = Clock::now();
        for (int i = 0; i < 10; ++i) {
            Vireon::Image image = cam.GetImage(0);
            images += image.GetTimestamp() != 0 ? 1 : 0;  // pushed frames carry the device clock
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / 10);
    }
    cam.Disconnect();
    state.counters["images_per_round"] = static_cast<double>(images) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_DirectStream)->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Polling)->Args({0, 1})->Args({1, 1})->Args({0, kBuffers})->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Callback)->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DeliveryRatio)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PollingQueued)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
