#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nodes/NodeMapBuilder.h"
#include "stream/StreamLock.h"
#include "stream/StreamSet.h"
#include "tarvex2/DataStream.h"
#include "tarvex2/sim.h"

namespace TARVEX2::detail {

class DataStreamImpl;
class DeviceImpl;

struct ImageMeta {
    uint64_t width = 0, height = 0, xOffset = 0, yOffset = 0, xPadding = 0, yPadding = 0;
    uint64_t length = 0, offset = 0;
    uint32_t segment = 0;
    std::string pixelFormat;
    uint64_t pixelFormatValue = 0;
    std::string imageType = "Uncompressed";
    uint64_t groupId = 0, sourceId = 0, regionId = 0;
};

// "ChunkSelector" value of the maker's chunk block, and the block's size.
constexpr int64_t kMakerChunkEntry = 9;
constexpr uint64_t kMakerHeaderBytes = 256;

// What the camera's nodes say about the next frame.
struct FrameSettings {
    uint64_t width = 0, height = 0, offsetX = 0, offsetY = 0;
    std::string pixelFormat;
    int64_t testPattern = 2;
    bool chunkMode = false;
    std::vector<bool> chunkEnabled; // by "ChunkSelector" value
    bool genDC = false;
    double exposure = 0.0, gain = 0.0;
    double frameRate = 30.0;
    bool triggered = false;
    bool exposureEndEvent = false, frameStartEvent = false;
    std::vector<uint32_t> layout;
    bool makerHeader = false;            // the maker's chunk block leads the buffer
    int64_t gainRaw[4] = {0, 0, 0, 0};   // "GainRaw" at "All", "Red", "Green", "Blue"
    int64_t blackLevelRaw = 0;
    double temperature = 0.0;
    // Bytes before the first image of segment 0.
    uint64_t Lead() const { return makerHeader ? kMakerHeaderBytes : 0; }
};

class BufferImpl {
public:
    struct Segment {
        uint32_t id;
        unsigned char* memory;
        uint64_t size;
    };

    BufferImpl(Buffer* owner, void* memory, uint64_t size, void* user)
        : owner(owner), memory(static_cast<unsigned char*>(memory)), size(size), user(user)
    {
    }
    static BufferImpl* Of(const Buffer* buffer) { return buffer->impl_; }

    uint32_t SegmentCount() const;
    Segment SegmentAt(uint32_t index) const;
    const ImageMeta& Image(uint32_t index, const char* call) const;
    NodeModule& Chunks();

    Buffer* owner;
    unsigned char* memory;
    uint64_t size;
    void* user;
    std::vector<Segment> segments;
    std::atomic<DataStreamImpl*> stream{nullptr}; // changed under the stream's mutex

    // Where the last fill began each segment of a one-block buffer, from the block's start
    // (empty before the first fill).
    std::vector<uint64_t> segmentStarts;

    // The last fill (read by the consumer once the buffer was handed out).
    uint64_t frameId = 0, timestamp = 0, sizeFilled = 0;
    bool incomplete = false, containsChunk = false;
    std::string payloadType = "Image";
    std::vector<ImageMeta> images;

private:
    std::unique_ptr<NodeModule> chunks_;
};

class BufferListImpl {
public:
    explicit BufferListImpl(DataStreamImpl* stream) : facade_(this), stream_(stream) {}
    BufferList* Facade() { return &facade_; }
    static BufferListImpl* Of(const BufferList* list) { return list->impl_; }
    DataStreamImpl* Stream() const { return stream_; }

private:
    BufferList facade_;
    DataStreamImpl* stream_;
};

class DataStreamImpl {
public:
    DataStreamImpl(DeviceImpl* device, StreamSet* set, std::string id);
    ~DataStreamImpl();
    DataStream* Facade() { return &facade_; }
    static DataStreamImpl* Of(const DataStream* s) { return s->impl_; }

    const std::string& Id() const { return id_; }
    DeviceImpl* Device() const { return device_; }

    bool IsOpen() const;
    void Open();
    void Close();
    void Start(uint64_t frameCount);
    void Stop();
    bool Grabbing() const { return grabbing_.load(); }
    bool CameraRunning() const { return cameraRunning_.load(); }

    // Buffers.
    void Announce(BufferImpl* buffer);
    void Revoke(BufferImpl* buffer);
    // Revoke without complaint when the buffer is no longer announced (buffer destruction).
    void RevokeIfAnnounced(BufferImpl* buffer);
    void RevokeAll();
    void Discard();
    void Flush();
    void Queue(BufferImpl* buffer);
    std::size_t AnnouncedCount() const;
    BufferImpl* AnnouncedAt(std::size_t index) const;
    uint64_t QueuedCount() const;
    uint64_t AwaitingCount() const;
    BufferImpl* WaitFilled(uint64_t timeoutMs);
    void KillWait();

    // Camera side.
    void CameraStart();
    void CameraStop();
    void Trigger();
    bool Push(const Sim::FrameSpec& frame);
    void DeviceLost();
    Sim::StreamReport Report() const;

    BufferList* Buffers() { return bufferList_.Facade(); }
    NodeModule module;

private:
    void RunProducer(uint64_t generation);
    void JoinProducer();
    bool Produce(const FrameSettings& settings, const Sim::FrameSpec& frame);
    void Fill(BufferImpl& buffer, const FrameSettings& settings, const Sim::FrameSpec& frame, uint64_t frameId);
    void FireFrameEvents(const FrameSettings& settings, uint64_t frameId, uint64_t timestamp);
    void WaitNotInFlight(std::unique_lock<StreamLock>& lock, BufferImpl* buffer);
    std::unique_lock<StreamLock> Lock() const { return std::unique_lock<StreamLock>(mutex_); }

    DataStream facade_;
    DeviceImpl* device_;
    StreamSet* set_;
    std::string id_;
    BufferListImpl bufferList_{this};

    mutable StreamLock mutex_;
    std::condition_variable_any filledCv_, producerCv_, idleCv_;
    // Threads asleep on filledCv_ and idleCv_ (under mutex_): a frame wakes only those.
    unsigned filledSleepers_ = 0, idleSleepers_ = 0;
    bool open_ = false;
    std::atomic<bool> grabbing_{false};
    std::atomic<bool> cameraRunning_{false};
    std::vector<BufferImpl*> announced_;
    std::deque<BufferImpl*> input_, output_;
    // input_.size() and output_.size(), changed under mutex_; read without it by Produce and WaitFilled.
    std::atomic<std::size_t> queued_{0}, awaiting_{0};
    BufferImpl* inFlight_ = nullptr;
    std::atomic<uint64_t> killCount_{0}; // changed under mutex_; read without it while a waiter watches
    uint64_t hostFramesLeft_ = 0;   // 0: unlimited
    uint64_t cameraFramesLeft_ = 0; // 0: unlimited
    uint64_t pendingTriggers_ = 0;
    std::chrono::steady_clock::time_point nextFrame_;
    bool stopProducer_ = false;
    uint64_t producerGeneration_ = 0; // a producer runs while its generation is current
    std::thread producer_;
    std::mutex fillMutex_;
    std::atomic<uint64_t> frameCounter_{0}, delivered_{0}, lost_{0}, incompleteCount_{0}, announcedCount_{0};
};

class DataStreamListImpl {
public:
    DataStreamListImpl() : facade_(this) {}
    DataStreamList* Facade() { return &facade_; }
    static DataStreamListImpl* Of(const DataStreamList* l) { return l->impl_; }
    std::vector<DataStreamImpl*> all;   // fixed at construction
    std::atomic<bool> refreshed{false};

private:
    DataStreamList facade_;
};

struct LayoutAccess {
    // The segment `index` of the layout that the settings describe.
    static void Describe(const FrameSettings& settings, uint32_t index, SegmentInfo& info);
};

void WriteMakerHeader(unsigned char* block, const FrameSettings& settings, uint64_t frameId, uint64_t timestamp);

// Fills one image of a test pattern that moves with the frame id.
void FillPattern(unsigned char* out, uint64_t capacity, const std::string& pixelFormat, uint64_t width,
                 uint64_t height, uint64_t offsetX, uint64_t offsetY, uint64_t frameId, int64_t pattern);

} // namespace TARVEX2::detail
