/*
 * Holds one device's only data stream together with the camera-side settings that shape its
 * frames. The stream list, the stream, the image layout, the frame source, the payload padding and
 * the clock origin all live in one State. A plain mutex guards the layout, source and padding,
 * while reads of the camera's nodes take the device's recursive node lock, and the code never
 * holds both at once. ReadSettings turns the current node values into a FrameSettings snapshot,
 * briefly moving selector nodes to read per-entry values, and PayloadSize derives its byte count
 * from that snapshot. Camera start, stop, trigger, close and loss all forward to the one stream.
 */
#include "stream/StreamSet.h"

#include <chrono>
#include <mutex>

#include "stream/PixelFormats.h"
#include "stream/Stream.h"
#include "world/World.h"

namespace TARVEX2::detail {

struct StreamSet::State {
    DeviceImpl* device;
    DataStreamListImpl list;
    std::unique_ptr<DataStreamImpl> stream;
    mutable std::mutex mutex; // layout, source and payload padding
    // The layout starts as one segment holding one image, and SetLayout never stores an empty one.
    std::vector<uint32_t> layout{1};
    uint64_t payloadPadding = 0;
    Sim::FrameSource source = Sim::FrameSource::Camera;
    // DeviceClock counts nanoseconds from the moment the set was constructed.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

StreamSet::StreamSet(DeviceImpl* device) : state_(std::make_unique<State>())
{
    state_->device = device;
    // The list holds a raw pointer, which stays valid because State owns the stream for the set's
    // whole lifetime.
    state_->stream = std::make_unique<DataStreamImpl>(device, this, device->Id() + "::Stream0");
    state_->list.all.push_back(state_->stream.get());
}

StreamSet::~StreamSet() { Shutdown(); }

DataStreamList* StreamSet::List() { return state_->list.Facade(); }
DataStreamImpl& StreamSet::Stream() { return *state_->stream; }
bool StreamSet::AnyGrabbing() const { return state_->stream->Grabbing() || state_->stream->CameraRunning(); }
void StreamSet::CloseAll()
{
    // Closing the device invalidates its stream list: a reopened device lists (and opens) its streams anew.
    state_->stream->Close();
    state_->list.refreshed = false;
}
void StreamSet::DeviceLost() { state_->stream->DeviceLost(); }
// Shutdown only closes the stream, the same step the destructor runs.
void StreamSet::Shutdown() { state_->stream->Close(); }
void StreamSet::AcquisitionStart() { state_->stream->CameraStart(); }
void StreamSet::AcquisitionStop() { state_->stream->CameraStop(); }
void StreamSet::SoftwareTrigger() { state_->stream->Trigger(); }

std::vector<uint32_t> StreamSet::Layout() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->layout;
}

void StreamSet::SetLayout(const std::vector<uint32_t>& imagesPerSegment)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->layout = imagesPerSegment.empty() ? std::vector<uint32_t>{1} : imagesPerSegment;
}

Sim::FrameSource StreamSet::Source() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->source;
}

void StreamSet::SetSource(Sim::FrameSource source)
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->source = source;
    }
    // Every source change calls CameraStop after the mutex is released, even when the value did
    // not change.
    state_->stream->CameraStop();
}

uint64_t StreamSet::DeviceClock() const
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - state_->start).count());
}

namespace {
// The value of `node` while `selector` stands at `entryValue`; the selector is restored.
NodeValue Selected(NodeStore& store, const char* selector, int64_t entryValue, const char* node)
{
    NodeImpl* s = store.Find(selector);
    NodeImpl* n = store.Find(node);
    // A missing value node yields a default NodeValue, and a missing selector means the node is
    // read unselected.
    if (!n)
        return NodeValue();
    if (!s)
        return n->Current();
    const NodeValue saved = s->Current();
    NodeValue at;
    at.i = entryValue;
    // The selector is written with SetRaw and then set back to its saved value, so the read leaves
    // it where it was. ReadSettings holds the device's node lock across the swap, so no other node
    // reader sees the moved selector.
    s->SetRaw(at);
    NodeValue value = n->Current();
    s->SetRaw(saved);
    return value;
}

NodeValue Raw(NodeStore& store, const char* node)
{
    NodeImpl* n = store.Find(node);
    return n ? n->Current() : NodeValue();
}
} // namespace

FrameSettings StreamSet::ReadSettings() const
{
    DeviceImpl& device = *state_->device;
    NodeStore& store = device.remote;
    FrameSettings s;
    // The layout is copied under the set's own mutex before the node lock is taken, so the two
    // locks are never held together here.
    s.layout = Layout();
    std::lock_guard<std::recursive_mutex> lock(device.remoteContext.mutex);
    s.width = static_cast<uint64_t>(Raw(store, "Width").i);
    s.height = static_cast<uint64_t>(Raw(store, "Height").i);
    s.offsetX = static_cast<uint64_t>(Raw(store, "OffsetX").i);
    s.offsetY = static_cast<uint64_t>(Raw(store, "OffsetY").i);
    // A PixelFormat value without a matching entry falls back to "Mono8". Without a PixelFormat
    // node the name stays empty.
    if (NodeImpl* pf = store.Find("PixelFormat")) {
        NodeImpl* entry = pf->EntryByValue(pf->Current().i);
        s.pixelFormat = entry ? entry->name : "Mono8";
    }
    s.testPattern = Raw(store, "TestPattern").i;
    s.chunkMode = Raw(store, "ChunkModeActive").b;
    if (NodeImpl* chunkSelector = store.Find("ChunkSelector"))
        for (NodeImpl* entry : chunkSelector->entries.Snapshot()) {
            // Only selector values 0 through 64 are kept, which caps chunkEnabled at 65 flags.
            // Values absent from the selector stay false.
            if (entry->entryValue < 0 || entry->entryValue > 64)
                continue;
            if (s.chunkEnabled.size() <= static_cast<std::size_t>(entry->entryValue))
                s.chunkEnabled.resize(entry->entryValue + 1, false);
            s.chunkEnabled[entry->entryValue] = Selected(store, "ChunkSelector", entry->entryValue, "ChunkEnable").b;
        }
    // The maker's block leads the buffer only when chunk mode is active and ChunkEnable reads true
    // at selector value kMakerChunkEntry.
    s.makerHeader = s.chunkMode && s.chunkEnabled.size() > static_cast<std::size_t>(kMakerChunkEntry) &&
                    s.chunkEnabled[kMakerChunkEntry];
    if (store.Find("GainRaw")) {
        // Four GainSelector values are read into gainRaw in its declared order. Without a GainRaw
        // node the array stays all 0.
        const int64_t entries[4] = {0, 3, 4, 5};
        for (int k = 0; k < 4; ++k)
            s.gainRaw[k] = Selected(store, "GainSelector", entries[k], "GainRaw").i;
    }
    s.blackLevelRaw = Raw(store, "BlackLevelRaw").i;
    s.temperature = Raw(store, "DeviceTemperature").d;
    s.genDC = Raw(store, "GenDCStreamingMode").i == 1;
    s.exposure = Raw(store, "ExposureTime").d;
    s.gain = Selected(store, "GainSelector", 0, "Gain").d;
    const bool rateEnabled = Raw(store, "AcquisitionFrameRateEnable").b;
    s.frameRate = Raw(store, "AcquisitionFrameRate").d;
    // With the rate disabled, the frame rate follows the exposure: an ExposureTime of 20000 gives
    // 1e6 / 20000 = 50.
    if (!rateEnabled && s.exposure > 0.0)
        s.frameRate = 1e6 / s.exposure;
    // The negated test also catches NaN, so a zero, negative or NaN rate becomes 1.
    if (!(s.frameRate > 0.0))
        s.frameRate = 1.0;
    s.triggered = Selected(store, "TriggerSelector", 3, "TriggerMode").i == 1;
    s.exposureEndEvent = Selected(store, "EventSelector", 0x9001, "EventNotification").i != 0;
    s.frameStartEvent = Selected(store, "EventSelector", 0x9002, "EventNotification").i != 0;
    return s;
}

uint64_t StreamSet::PayloadSize() const
{
    const FrameSettings s = ReadSettings();
    const PixelFormatInfo* format = FindPixelFormat(s.pixelFormat);
    // A format name that FindPixelFormat does not know gives a payload of 0 rather than an
    // exception.
    if (!format)
        return 0;
    uint64_t images = 0;
    for (uint32_t n : s.layout)
        images += n;
    std::lock_guard<std::mutex> lock(state_->mutex);
    // For example, layout {2, 1} with the maker's block on, 100000-byte images and padding 16
    // gives 256 + 3 * 100000 + 16 = 300272.
    return s.Lead() + images * ImageBytes(*format, s.width, s.height) + state_->payloadPadding;
}

void StreamSet::SetPayloadPadding(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->payloadPadding = bytes;
}

} // namespace TARVEX2::detail
