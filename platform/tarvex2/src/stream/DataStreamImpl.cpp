/*
 * Simulates a camera's data stream. Buffers are announced, queued in an input list, filled one at
 * a time either by a producer thread paced by frame rate or triggers or by Push, and moved to an
 * output list that WaitFilled hands to the consumer. One StreamLock guards the lists and flags.
 * Counters such as awaiting_ mirror list sizes so that fast paths can read them without the lock,
 * and fillMutex_ keeps whole fills from overlapping. Each fill writes a test pattern, an optional
 * maker header and chunk values, then sets event nodes on the device and fires its events. Start
 * needs Open and an announced buffer.
 */
#include <algorithm>
#include <cstring>

#include "nodes/NodeMapBuilder.h"
#include "stream/PixelFormats.h"
#include "stream/Stream.h"
#include "tarvex2/Exceptions.h"
#include "world/World.h"

namespace TARVEX2::detail {

using namespace TARVEX2::Exceptions;

namespace {

// Least significant byte first: 0x01020304 is stored as 04 03 02 01.
void Put32(unsigned char* block, std::size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Stores only the low 16 bits, so a value of 70000 would be stored as 4464.
void Put16(unsigned char* block, std::size_t offset, uint32_t value)
{
    block[offset] = static_cast<unsigned char>(value);
    block[offset + 1] = static_cast<unsigned char>(value >> 8);
}

} // namespace

// The maker's 256-byte chunk block, little-endian.
void WriteMakerHeader(unsigned char* block, const FrameSettings& s, uint64_t frameId, uint64_t timestamp)
{
    // The block is zeroed first, so every field not written below reads 0. Fill calls this only
    // when segment 0 has at least `lead` bytes. An unknown pixel format gives 8 bits and code 0.
    // The frame id and timestamp keep only their low 32 bits. Note that gainRaw[3] is written at
    // 72 and gainRaw[2] at 76.
    std::memset(block, 0, kMakerHeaderBytes);
    const PixelFormatInfo* format = FindPixelFormat(s.pixelFormat);
    Put32(block, 0, 0x1A2A3A4Au);
    Put32(block, 28, format ? format->bitsPerPixel : 8);
    Put32(block, 32, static_cast<uint32_t>(s.exposure));
    Put32(block, 40, static_cast<uint32_t>(static_cast<int32_t>(s.gainRaw[0])));
    Put32(block, 44, static_cast<uint32_t>(s.blackLevelRaw));
    Put32(block, 68, static_cast<uint32_t>(static_cast<int32_t>(s.gainRaw[1])));
    Put32(block, 72, static_cast<uint32_t>(static_cast<int32_t>(s.gainRaw[3])));
    Put32(block, 76, static_cast<uint32_t>(static_cast<int32_t>(s.gainRaw[2])));
    Put16(block, 84, static_cast<uint32_t>(s.offsetX));
    Put16(block, 86, static_cast<uint32_t>(s.offsetY));
    Put16(block, 88, static_cast<uint32_t>(s.width));
    Put16(block, 90, static_cast<uint32_t>(s.height));
    Put32(block, 100, static_cast<uint32_t>(frameId));
    Put32(block, 108, static_cast<uint32_t>(s.temperature));
    Put32(block, 116, format ? format->code : 0);
    Put32(block, 120, static_cast<uint32_t>(timestamp));
    Put32(block, 252, 0x9A8A7A6Au);
}

// ---------------------------------------------------------------- BufferImpl

uint32_t BufferImpl::SegmentCount() const
{
    // Explicit segments take precedence. A single block counts one segment per recorded start, and
    // at least one before its first fill. A buffer with neither segments nor memory counts 0,
    // which Announce refuses.
    if (!segments.empty())
        return static_cast<uint32_t>(segments.size());
    if (!memory)
        return 0;
    return std::max<uint32_t>(1, static_cast<uint32_t>(segmentStarts.size()));
}

BufferImpl::Segment BufferImpl::SegmentAt(uint32_t index) const
{
    if (index >= SegmentCount())
        throw OutOfRangeException("no segment " + std::to_string(index), "Buffer::GetMemPtr");
    if (!segments.empty())
        return segments[index];
    if (segmentStarts.empty())
        return Segment{0, memory, size};
    // One block holds the segments one after another; the last one reaches to the block's end.
    const uint64_t begin = std::min(segmentStarts[index], size);
    const uint64_t end = index + 1 < segmentStarts.size() ? std::min(segmentStarts[index + 1], size) : size;
    return Segment{index, memory + begin, end - begin};
}

const ImageMeta& BufferImpl::Image(uint32_t index, const char* call) const
{
    if (index >= images.size())
        throw OutOfRangeException("no image " + std::to_string(index) + " in the buffer", call);
    return images[index];
}

// Built on the first fill that carries chunks, with one module per buffer. The Enumeration call
// throws std::invalid_argument if no pixel format is named "Mono8". ChunkGainSelector keeps the
// default RW access so that a reader can pick the gain it wants.
NodeModule& BufferImpl::Chunks()
{
    if (!chunks_) {
        chunks_ = std::make_unique<NodeModule>();
        NodeMapBuilder b(chunks_->store);
        b.Category("ChunkData");
        b.Integer("ChunkTimestamp", 0, 0, INT64_MAX).baseAccess = "RO";
        b.Integer("ChunkFrameID", 0, 0, INT64_MAX).baseAccess = "RO";
        b.Float("ChunkExposureTime", 0.0, 0.0, 1e7, "us").baseAccess = "RO";
        b.Enumeration("ChunkGainSelector", {{"All", 0}, {"AnalogAll", 1}, {"DigitalAll", 2}}, "All");
        b.Float("ChunkGain", 0.0, 0.0, 48.0, "dB").baseAccess = "RO";
        b.Select("ChunkGainSelector", {"ChunkGain"});
        b.Integer("ChunkWidth", 0, 0, INT64_MAX).baseAccess = "RO";
        b.Integer("ChunkHeight", 0, 0, INT64_MAX).baseAccess = "RO";
        b.Integer("ChunkOffsetX", 0, 0, INT64_MAX).baseAccess = "RO";
        b.Integer("ChunkOffsetY", 0, 0, INT64_MAX).baseAccess = "RO";
        EntryList formats;
        for (const PixelFormatInfo& f : AllPixelFormats())
            formats.emplace_back(f.name, f.code);
        b.Enumeration("ChunkPixelFormat", formats, "Mono8").baseAccess = "RO";
        b.EndCategory();
    }
    return *chunks_;
}

// ---------------------------------------------------------------- DataStreamImpl

namespace {
// How long a waiter watches for the next frame before it sleeps.
constexpr auto kWatchBeforeSleep = std::chrono::microseconds(20);

// On x86 the pause instruction eases the spin in WaitFilled; on other targets the loop just spins.
void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

// Each counter node captures the address of its atomic in computeInt, so every read returns the
// live count and no copy is kept.
DataStreamImpl::DataStreamImpl(DeviceImpl* device, StreamSet* set, std::string id)
    : facade_(this), device_(device), set_(set), id_(std::move(id))
{
    module.context.owner = id_;
    NodeMapBuilder b(module.store);
    b.Category("StreamStatistic");
    b.Text("StreamID", id_, "RO");
    auto counter = [&](const char* name, std::atomic<uint64_t>* value) {
        NodeImpl& node = b.Integer(name, 0, 0, INT64_MAX);
        node.baseAccess = "RO";
        node.computeInt = [value] { return static_cast<int64_t>(value->load()); };
    };
    counter("StreamAnnouncedBufferCount", &announcedCount_);
    counter("StreamDeliveredFrameCount", &delivered_);
    counter("StreamLostFrameCount", &lost_);
    counter("StreamIncompleteFrameCount", &incompleteCount_);
    counter("StreamStartedFrameCount", &frameCounter_);
    b.EndCategory();
}

DataStreamImpl::~DataStreamImpl()
{
    // Close stops and joins the producer, stops the camera side and detaches every announced
    // buffer before the fill lock is taken.
    Close();
    // A push still inside Produce wakes waiters after it let go of mutex_: it ends first.
    std::lock_guard<std::mutex> fill(fillMutex_);
}

bool DataStreamImpl::IsOpen() const
{
    std::unique_lock<StreamLock> lock = Lock();
    return open_;
}

void DataStreamImpl::Open()
{
    device_->EnsureUsable("DataStream::Open");
    std::unique_lock<StreamLock> lock = Lock();
    open_ = true;
}

void DataStreamImpl::Close()
{
    Stop();
    CameraStop();
    RevokeAll();
    std::unique_lock<StreamLock> lock = Lock();
    open_ = false;
}

// Any earlier producer is joined before the lock is taken, because that thread needs the lock to
// finish. A frameCount of 0 sets no limit, since Produce counts down only while hostFramesLeft_ is
// above 0.
void DataStreamImpl::Start(uint64_t frameCount)
{
    device_->EnsureUsable("DataStream::StartAcquisition");
    JoinProducer(); // a producer that ended by itself (device lost, frame count reached)
    std::unique_lock<StreamLock> lock = Lock();
    if (!open_)
        throw NotInitializedException("stream '" + id_ + "' is not open", "DataStream::StartAcquisition");
    if (grabbing_)
        throw ResourceInUseException("stream '" + id_ + "' acquires already", "DataStream::StartAcquisition");
    if (announced_.empty())
        throw InvalidArgumentException("stream '" + id_ + "' has no announced buffer", "DataStream::StartAcquisition");
    hostFramesLeft_ = frameCount;
    stopProducer_ = false;
    grabbing_ = true;
    // Each thread carries its own generation. Stop and each new Start raise producerGeneration_,
    // so a producer from an earlier start returns at its next check.
    producer_ = std::thread([this, generation = ++producerGeneration_] {
        // An exception must not end the process: the stream stops producing instead.
        try {
            RunProducer(generation);
        } catch (...) {
        }
    });
}

void DataStreamImpl::Stop()
{
    {
        // The flags are set and both condition variables woken under the lock, so the producer and
        // WaitFilled callers both see that acquisition ended. The join happens only after the lock
        // is released.
        std::unique_lock<StreamLock> lock = Lock();
        grabbing_ = false;
        stopProducer_ = true;
        ++producerGeneration_;
        producerCv_.notify_all();
        filledCv_.notify_all();
    }
    JoinProducer();
}

void DataStreamImpl::JoinProducer()
{
    std::thread producer;
    {
        std::unique_lock<StreamLock> lock = Lock();
        // A producer that reaches Stop or Close itself, for example through a node hook, does not
        // try to join itself. A producer that was never started or was already joined leaves
        // nothing to do.
        if (!producer_.joinable() || producer_.get_id() == std::this_thread::get_id())
            return;
        stopProducer_ = true;
        producerCv_.notify_all();
        // The thread is moved out so that it is joined without the lock, which it needs in order
        // to see stopProducer_ and return.
        producer = std::move(producer_);
    }
    producer.join();
}

// Given a buffer, this waits only while that buffer is being filled; given null, it waits until no
// fill is running. The wait releases the lock, so callers read the lists only afterwards.
// idleSleepers_ tells Produce whether anyone needs waking.
void DataStreamImpl::WaitNotInFlight(std::unique_lock<StreamLock>& lock, BufferImpl* buffer)
{
    ++idleSleepers_;
    idleCv_.wait(lock, [&] { return inFlight_ == nullptr || (buffer && inFlight_ != buffer); });
    --idleSleepers_;
}

// Announcing only attaches the buffer; it takes no frames until Queue or Flush puts it in the
// input list. Announcing again to the same stream does nothing, and announcing to another stream
// throws ResourceInUseException.
void DataStreamImpl::Announce(BufferImpl* buffer)
{
    if (!buffer)
        throw InvalidArgumentException("null buffer", "BufferList::Add");
    if (buffer->SegmentCount() == 0)
        throw InvalidArgumentException("buffer without memory", "BufferList::Add");
    std::unique_lock<StreamLock> lock = Lock();
    if (!open_)
        throw NotInitializedException("stream '" + id_ + "' is not open", "BufferList::Add");
    if (buffer->stream == this)
        return;
    if (buffer->stream)
        throw ResourceInUseException("buffer is announced to another stream", "BufferList::Add");
    buffer->stream = this;
    announced_.push_back(buffer);
    announcedCount_ = announced_.size();
}

// Waits for any fill of this buffer to finish, then removes it from the announced, input and
// output lists and detaches it. Both counter mirrors are refreshed.
void DataStreamImpl::Revoke(BufferImpl* buffer)
{
    std::unique_lock<StreamLock> lock = Lock();
    if (!buffer || buffer->stream != this)
        throw NotFoundException("buffer is not announced to this stream", "BufferList::RevokeBuffer");
    WaitNotInFlight(lock, buffer);
    announced_.erase(std::remove(announced_.begin(), announced_.end(), buffer), announced_.end());
    input_.erase(std::remove(input_.begin(), input_.end(), buffer), input_.end());
    queued_ = input_.size();
    output_.erase(std::remove(output_.begin(), output_.end(), buffer), output_.end());
    awaiting_ = output_.size();
    buffer->stream = nullptr;
    announcedCount_ = announced_.size();
}

// Same as Revoke, except that a buffer belonging to no stream or to another stream is left alone
// instead of causing a throw.
void DataStreamImpl::RevokeIfAnnounced(BufferImpl* buffer)
{
    std::unique_lock<StreamLock> lock = Lock();
    if (buffer->stream != this)
        return;
    WaitNotInFlight(lock, buffer);
    announced_.erase(std::remove(announced_.begin(), announced_.end(), buffer), announced_.end());
    input_.erase(std::remove(input_.begin(), input_.end(), buffer), input_.end());
    queued_ = input_.size();
    output_.erase(std::remove(output_.begin(), output_.end(), buffer), output_.end());
    awaiting_ = output_.size();
    buffer->stream = nullptr;
    announcedCount_ = announced_.size();
}

void DataStreamImpl::RevokeAll()
{
    std::unique_lock<StreamLock> lock = Lock();
    // Waits until no fill is running, so no buffer is detached while it is being written.
    WaitNotInFlight(lock, nullptr);
    for (BufferImpl* b : announced_)
        b->stream = nullptr;
    announced_.clear();
    input_.clear();
    queued_ = 0;
    output_.clear();
    awaiting_ = 0;
    announcedCount_ = 0;
}

// Empties both lists but keeps the buffers announced, so they take no frames until they are queued
// or flushed again.
void DataStreamImpl::Discard()
{
    std::unique_lock<StreamLock> lock = Lock();
    WaitNotInFlight(lock, nullptr);
    input_.clear();
    queued_ = 0;
    output_.clear();
    awaiting_ = 0;
}

void DataStreamImpl::Flush()
{
    std::unique_lock<StreamLock> lock = Lock();
    WaitNotInFlight(lock, nullptr);
    // Requeues, in announcement order, every announced buffer that is neither queued nor awaiting
    // pickup. With A, B, C announced, B queued and C awaiting, the input list becomes B then A.
    for (BufferImpl* b : announced_)
        if (std::find(input_.begin(), input_.end(), b) == input_.end() &&
            std::find(output_.begin(), output_.end(), b) == output_.end())
            input_.push_back(b);
    queued_ = input_.size();
}

// Queueing a buffer that is already queued does nothing. A buffer still in the output list is
// taken back from there, so it is never handed out, and goes to the end of the input list.
void DataStreamImpl::Queue(BufferImpl* buffer)
{
    std::unique_lock<StreamLock> lock = Lock();
    if (buffer->stream != this)
        throw NotFoundException("buffer is not announced to a stream", "Buffer::QueueBuffer");
    if (std::find(input_.begin(), input_.end(), buffer) != input_.end())
        return;
    output_.erase(std::remove(output_.begin(), output_.end(), buffer), output_.end());
    awaiting_ = output_.size();
    input_.push_back(buffer);
    queued_ = input_.size();
}

std::size_t DataStreamImpl::AnnouncedCount() const
{
    std::unique_lock<StreamLock> lock = Lock();
    return announced_.size();
}

BufferImpl* DataStreamImpl::AnnouncedAt(std::size_t index) const
{
    std::unique_lock<StreamLock> lock = Lock();
    return index < announced_.size() ? announced_[index] : nullptr;
}

uint64_t DataStreamImpl::QueuedCount() const
{
    std::unique_lock<StreamLock> lock = Lock();
    // A buffer being filled still counts as queued until it reaches the output list.
    return input_.size() + (inFlight_ ? 1 : 0);
}

uint64_t DataStreamImpl::AwaitingCount() const
{
    std::unique_lock<StreamLock> lock = Lock();
    return output_.size();
}

// Returns the oldest filled buffer, or null on timeout, after a KillWait called during this wait,
// or when acquisition has stopped and nothing is left. A timeout of 0 skips the watch and only
// checks once. killCount_ is read at entry, so only a KillWait made after that point ends this
// wait.
BufferImpl* DataStreamImpl::WaitFilled(uint64_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const uint64_t kill = killCount_;
    if (awaiting_ == 0 && grabbing_ && timeoutMs > 0) {
        // Frames often follow each other within microseconds: watching for the next one briefly
        // (without the lock, which the producer needs) spares it a wake-up call and this thread a sleep.
        const auto watchEnd = std::min(deadline, std::chrono::steady_clock::now() + kWatchBeforeSleep);
        while (awaiting_.load() == 0 && killCount_.load() == kill && grabbing_.load() &&
               std::chrono::steady_clock::now() < watchEnd)
            CpuRelax();
    }
    std::unique_lock<StreamLock> lock = Lock();
    ++filledSleepers_;
    filledCv_.wait_until(lock, deadline, [&] { return !output_.empty() || killCount_ != kill || !grabbing_; });
    --filledSleepers_;
    // Buffers filled before a stop are still handed out, oldest first, even when grabbing_ is
    // false.
    if (output_.empty())
        return nullptr;
    BufferImpl* buffer = output_.front();
    output_.pop_front();
    awaiting_ = output_.size();
    return buffer;
}

void DataStreamImpl::KillWait()
{
    std::unique_lock<StreamLock> lock = Lock();
    // Every WaitFilled already waiting sees the new count and returns, with a buffer if one is
    // ready.
    ++killCount_;
    filledCv_.notify_all();
}

void DataStreamImpl::CameraStart()
{
    // Called under the device's node lock: read the acquisition mode first, then take ours.
    NodeImpl* mode = device_->remote.Find("AcquisitionMode");
    NodeImpl* count = device_->remote.Find("AcquisitionFrameCount");
    // Mode 1 gives one frame. Mode 2 gives AcquisitionFrameCount frames, at least 1, so a count of
    // 0 gives one frame. Any other mode, or no mode node, leaves 0, which RunProducer treats as no
    // limit.
    const int64_t acquisitionMode = mode ? mode->Current().i : 0;
    uint64_t frames = 0;
    if (acquisitionMode == 1)
        frames = 1;
    else if (acquisitionMode == 2)
        frames = count ? static_cast<uint64_t>(std::max<int64_t>(1, count->Current().i)) : 1;
    std::unique_lock<StreamLock> lock = Lock();
    cameraFramesLeft_ = frames;
    pendingTriggers_ = 0;
    // Setting the next frame time to now lets the first free-running frame come at once.
    nextFrame_ = std::chrono::steady_clock::now();
    cameraRunning_ = true;
    producerCv_.notify_all();
}

void DataStreamImpl::CameraStop()
{
    std::unique_lock<StreamLock> lock = Lock();
    cameraRunning_ = false;
    // Pending triggers are dropped, so a later CameraStart does not act on triggers from before.
    pendingTriggers_ = 0;
    producerCv_.notify_all();
}

void DataStreamImpl::Trigger()
{
    std::unique_lock<StreamLock> lock = Lock();
    // Triggers while the camera is stopped are ignored. Each counted trigger produces exactly one
    // frame.
    if (!cameraRunning_)
        return;
    ++pendingTriggers_;
    producerCv_.notify_all();
}

void DataStreamImpl::DeviceLost()
{
    // Sets the same flags as Stop but does not join. The producer returns on its own, and a later
    // Start, Stop or Close joins it.
    std::unique_lock<StreamLock> lock = Lock();
    grabbing_ = false;
    cameraRunning_ = false;
    stopProducer_ = true;
    producerCv_.notify_all();
    filledCv_.notify_all();
}

Sim::StreamReport DataStreamImpl::Report() const
{
    std::unique_lock<StreamLock> lock = Lock();
    Sim::StreamReport r;
    r.delivered = delivered_;
    r.lost = lost_;
    r.incomplete = incompleteCount_;
    r.announced = announced_.size();
    r.queued = input_.size();
    r.awaitingDelivery = output_.size();
    r.grabbing = grabbing_;
    r.cameraRunning = cameraRunning_;
    return r;
}

void DataStreamImpl::RunProducer(uint64_t generation)
{
    for (;;) {
        // The settings are taken before the lock is taken, once per round, so one frame is made
        // from a single settings snapshot even if the settings change during the fill.
        const std::shared_ptr<const FrameSettings> settings = set_->Settings();
        const bool pushedOnly = set_->Source() == Sim::FrameSource::Pushed;
        {
            std::unique_lock<StreamLock> lock = Lock();
            if (stopProducer_ || !grabbing_ || generation != producerGeneration_)
                return;
            // When the source is Pushed, frames come only from Push, so the thread waits. The wait
            // has no predicate: each wake-up, spurious or not, goes back to the top and checks
            // everything again.
            if (!cameraRunning_ || pushedOnly) {
                producerCv_.wait(lock);
                continue;
            }
            if (settings->triggered) {
                if (pendingTriggers_ == 0) {
                    producerCv_.wait(lock);
                    continue;
                }
                --pendingTriggers_;
            } else {
                const auto now = std::chrono::steady_clock::now();
                if (now < nextFrame_) {
                    producerCv_.wait_until(lock, nextFrame_);
                    continue;
                }
                // The period is 1/frameRate, so 50 fps gives 20 ms. If the producer is already a
                // whole period late, the schedule restarts from now, so missed frames are skipped
                // rather than made up in a burst.
                const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(1.0 / settings->frameRate));
                nextFrame_ += period;
                if (nextFrame_ < now)
                    nextFrame_ = now + period;
            }
            // When the camera's frame count runs out, the camera stops but the thread stays and
            // waits for the next CameraStart or for a stop.
            if (cameraFramesLeft_ > 0 && --cameraFramesLeft_ == 0)
                cameraRunning_ = false;
        }
        // The fill runs outside the lock so that consumers and queue calls are not blocked while
        // the frame is written.
        Produce(*settings, Sim::FrameSpec());
    }
}

bool DataStreamImpl::Push(const Sim::FrameSpec& frame)
{
    // Frames from the caller take the same path as the producer's. The result is false when the
    // frame was lost for want of a queued buffer or because acquisition is off.
    return Produce(*set_->Settings(), frame);
}

bool DataStreamImpl::Produce(const FrameSettings& settings, const Sim::FrameSpec& frame)
{
    // fillMutex_ keeps a Push and the producer from filling at the same time, so at most one
    // buffer is ever in flight.
    std::lock_guard<std::mutex> fill(fillMutex_);
    if (!grabbing_ || queued_ == 0) {
        // Lost for want of a buffer: counted without the stream's lock, which a pusher that
        // retries at once would otherwise take from the consumer again and again.
        ++frameCounter_;
        ++lost_;
        return false;
    }
    BufferImpl* buffer = nullptr;
    uint64_t frameId = 0;
    {
        std::unique_lock<StreamLock> lock = Lock();
        // The frame id is taken even for frames that are lost, on this path and on the path above,
        // so delivered ids skip the ids of lost frames. For example, if frame 5 is lost, the next
        // delivered frame is 6.
        frameId = ++frameCounter_;
        // queued_ was read without the lock and may be stale, so the input list is checked again
        // here.
        if (!grabbing_ || input_.empty()) {
            ++lost_;
            return false;
        }
        buffer = input_.front();
        input_.pop_front();
        queued_ = input_.size();
        // inFlight_ makes revokes, Discard and Flush wait, so the buffer is not pulled out while
        // Fill writes to it without the lock.
        inFlight_ = buffer;
    }
    Fill(*buffer, settings, frame, frameId);
    const uint64_t timestamp = buffer->timestamp; // the consumer may free the buffer once it is handed out
    bool stop = false;
    bool wakeIdle = false;
    bool wakeFilled = false;
    {
        std::unique_lock<StreamLock> lock = Lock();
        // Sleepers are counted under the lock and woken only after it is released.
        wakeIdle = idleSleepers_ != 0;
        wakeFilled = filledSleepers_ != 0;
        inFlight_ = nullptr;
        output_.push_back(buffer);
        awaiting_ = output_.size();
        ++delivered_;
        if (buffer->incomplete)
            ++incompleteCount_;
        // Start(3) ends acquisition after the third delivered frame.
        if (hostFramesLeft_ > 0 && --hostFramesLeft_ == 0)
            stop = true;
    }
    // Only sleepers are woken, after the lock is released, so that they do not wake into a taken lock.
    if (wakeIdle)
        idleCv_.notify_all();
    if (wakeFilled)
        filledCv_.notify_all();
    // The flags are set but there is no join, since this may run on the producer thread itself. A
    // later Stop, Start or Close joins it.
    if (stop) {
        std::unique_lock<StreamLock> lock = Lock();
        grabbing_ = false;
        stopProducer_ = true;
        producerCv_.notify_all();
    }
    // Events are fired after the buffer is handed out and outside the stream lock, using the
    // copied timestamp.
    FireFrameEvents(settings, frameId, timestamp);
    return true;
}

void DataStreamImpl::Fill(BufferImpl& buffer, const FrameSettings& s, const Sim::FrameSpec& frame, uint64_t frameId)
{
    const PixelFormatInfo* format = FindPixelFormat(s.pixelFormat);
    const uint64_t imageBytes = format ? ImageBytes(*format, s.width, s.height) : 0;
    buffer.images.clear();
    buffer.incomplete = frame.incomplete;
    buffer.frameId = frameId;
    // A frame timestamp of 0 means the device clock is used.
    buffer.timestamp = frame.timestamp ? frame.timestamp : set_->DeviceClock();
    buffer.payloadType = (s.genDC || frame.genDC) ? "GenDC" : "Image";
    buffer.sizeFilled = 0;

    // Where each segment of the payload went: its memory, the bytes there, its payload offset.
    struct Placed {
        unsigned char* base;
        uint64_t capacity;
        uint64_t start;
    };
    std::vector<Placed> placed;
    buffer.segmentStarts.clear();
    uint64_t cursor = 0; // single-block buffers hold the segments one after another
    uint32_t imageIndex = 0;
    for (uint32_t seg = 0; seg < s.layout.size(); ++seg) {
        const uint64_t lead = seg == 0 ? s.Lead() : 0;
        const uint64_t segmentBytes = lead + imageBytes * s.layout[seg];
        unsigned char* base = nullptr;
        uint64_t capacity = 0;
        // In a single block, segments follow one another and each can use what is left of the
        // block. In a multi-segment buffer each layout segment uses its own memory. A layout
        // segment beyond the buffer's segments gets no memory, so its images are only marked
        // incomplete.
        if (buffer.segments.empty()) {
            base = buffer.memory + std::min(cursor, buffer.size);
            capacity = buffer.size > cursor ? buffer.size - cursor : 0;
            buffer.segmentStarts.push_back(cursor);
        } else if (seg < buffer.segments.size()) {
            base = buffer.segments[seg].memory;
            capacity = buffer.segments[seg].size;
        }
        placed.push_back(Placed{base, capacity, cursor});
        cursor += segmentBytes;
        for (uint32_t k = 0; k < s.layout[seg]; ++k, ++imageIndex) {
            ImageMeta meta;
            meta.width = s.width;
            meta.height = s.height;
            meta.xOffset = s.offsetX;
            meta.yOffset = s.offsetY;
            meta.length = imageBytes;
            // This offset is within the segment, not within the whole payload.
            meta.offset = lead + k * imageBytes;
            meta.segment = seg;
            meta.pixelFormat = s.pixelFormat;
            meta.pixelFormatValue = format ? format->code : 0;
            if (buffer.payloadType == "GenDC") {
                meta.groupId = frameId;
                meta.sourceId = 1;
                meta.regionId = imageIndex + 1;
            }
            // An image that does not fit whole is not written at all. It is still listed, and the
            // buffer is marked incomplete.
            if (base && meta.offset + imageBytes <= capacity) {
                FillPattern(base + meta.offset, imageBytes, s.pixelFormat, s.width, s.height, s.offsetX, s.offsetY,
                            frameId + imageIndex, s.testPattern);
                buffer.sizeFilled += imageBytes;
            } else {
                buffer.incomplete = true;
            }
            buffer.images.push_back(meta);
        }
        // The header is written after the images. Images start at offset `lead`, so the two never
        // overlap.
        if (lead > 0) {
            if (base && capacity >= lead) {
                WriteMakerHeader(base, s, frameId, buffer.timestamp);
                buffer.sizeFilled += lead;
            } else {
                buffer.incomplete = true;
            }
        }
    }
    if (!frame.data.empty()) {
        // The bytes run on from segment to segment in payload order; a JPEG stays in the first.
        const uint64_t total = frame.data.size();
        uint64_t n = 0;
        // Pushed bytes overwrite the pattern in payload order, each segment taking the part from
        // its own start. With starts {0, 2256} and 3000 bytes, segment 0 takes 2256 bytes and
        // segment 1 takes 744. Segments that start past the end of the data are skipped.
        for (std::size_t k = 0; k < placed.size() && placed[k].start < total; ++k) {
            const bool last = frame.jpeg || k + 1 == placed.size();
            // The last segment, or segment 0 for a JPEG, takes all the remaining bytes. Any part
            // that does not fit marks the buffer incomplete.
            const uint64_t wanted = (last ? total : std::min(total, placed[k + 1].start)) - placed[k].start;
            const uint64_t put = std::min(wanted, placed[k].capacity);
            if (put > 0)
                std::memcpy(placed[k].base, frame.data.data() + placed[k].start, put);
            n += put;
            if (put < wanted)
                buffer.incomplete = true;
            if (last)
                break;
        }
        // A JPEG replaces the image list with one image that covers just the copied bytes in
        // segment 0.
        if (frame.jpeg) {
            ImageMeta meta = buffer.images.empty() ? ImageMeta() : buffer.images.front();
            meta.length = n;
            meta.offset = 0;
            meta.segment = 0;
            meta.imageType = "Jpeg";
            buffer.images.assign(1, meta);
            buffer.sizeFilled = n;
        } else {
            // For raw data the filled size is the larger of the pattern bytes and the copied
            // bytes.
            buffer.sizeFilled = std::max<uint64_t>(buffer.sizeFilled, n);
        }
    }
    buffer.containsChunk = s.chunkMode || frame.chunks;
    if (buffer.containsChunk) {
        NodeModule& chunks = buffer.Chunks();
        // Writing all chunk values under the module's lock means a reader holding that lock sees
        // them from a single frame.
        std::lock_guard<std::recursive_mutex> lock(chunks.context.mutex);
        auto enabled = [&](std::size_t selector) {
            // Selector indices follow the order of the set calls below: 0 timestamp, 1 frame id
            // and so on up to 8 pixel format. A frame that asks for chunks turns all of them on.
            return frame.chunks || (selector < s.chunkEnabled.size() && s.chunkEnabled[selector]);
        };
        auto setInt = [&](const char* name, int64_t v, bool on) {
            NodeImpl* n = chunks.store.Find(name);
            NodeValue value;
            value.i = v;
            value.d = static_cast<double>(v);
            n->SetRaw(value);
            n->available = on;
        };
        // Unlike setInt, this keeps the other fields of the current value and replaces only the
        // double, stored under the current selector key.
        auto setFloat = [&](const char* name, double v, bool on) {
            NodeImpl* n = chunks.store.Find(name);
            NodeValue value = n->Current();
            value.d = v;
            n->SetRaw(value);
            n->available = on;
        };
        setInt("ChunkTimestamp", static_cast<int64_t>(buffer.timestamp), enabled(0));
        setInt("ChunkFrameID", static_cast<int64_t>(frameId), enabled(1));
        setFloat("ChunkExposureTime", s.exposure, enabled(2));
        NodeImpl* gainSelector = chunks.store.Find("ChunkGainSelector");
        // ChunkGain keeps one value per selector entry. The selector is stepped through entries 0
        // to 2 to store each one, with entry 2 getting 0.0, and then the reader's selection is
        // restored.
        const NodeValue savedSelector = gainSelector->Current();
        for (int64_t entry = 0; entry < 3; ++entry) {
            NodeValue at;
            at.i = entry;
            gainSelector->SetRaw(at);
            setFloat("ChunkGain", entry == 2 ? 0.0 : s.gain, enabled(3));
        }
        gainSelector->SetRaw(savedSelector);
        gainSelector->available = enabled(3);
        setInt("ChunkWidth", static_cast<int64_t>(s.width), enabled(4));
        setInt("ChunkHeight", static_cast<int64_t>(s.height), enabled(5));
        setInt("ChunkOffsetX", static_cast<int64_t>(s.offsetX), enabled(6));
        setInt("ChunkOffsetY", static_cast<int64_t>(s.offsetY), enabled(7));
        setInt("ChunkPixelFormat", format ? format->code : 0, enabled(8));
    }
}

void DataStreamImpl::FireFrameEvents(const FrameSettings& settings, uint64_t frameId, uint64_t timestamp)
{
    // For each enabled event, sets the device's Event<name>, Event<name>Timestamp and
    // Event<name>FrameID nodes when they exist, under the device node lock, and only then fires
    // the event.
    auto fire = [&](const char* name, uint64_t id) {
        std::vector<unsigned char> data(8);
        // The payload is the 8-byte frame id in host byte order.
        std::memcpy(data.data(), &frameId, 8);
        {
            std::lock_guard<std::recursive_mutex> lock(device_->remoteContext.mutex);
            const std::string base = std::string("Event") + name;
            NodeValue v;
            v.i = static_cast<int64_t>(id);
            if (NodeImpl* n = device_->remote.Find(base))
                n->SetRaw(v);
            v.i = static_cast<int64_t>(timestamp);
            if (NodeImpl* n = device_->remote.Find(base + "Timestamp"))
                n->SetRaw(v);
            v.i = static_cast<int64_t>(frameId);
            if (NodeImpl* n = device_->remote.Find(base + "FrameID"))
                n->SetRaw(v);
        }
        // Fired after the node lock is released, with the nodes already showing this frame's
        // values.
        device_->events.Fire(EventAccess::MakeDeviceEvent(name, id, timestamp, data));
    };
    if (settings.frameStartEvent)
        fire("FrameStart", 0x9002);
    if (settings.exposureEndEvent)
        fire("ExposureEnd", 0x9001);
}

} // namespace TARVEX2::detail

namespace TARVEX2::detail {

void LayoutAccess::Describe(const FrameSettings& s, uint32_t index, SegmentInfo& info)
{
    // Repeats Fill's arithmetic for one segment without a buffer. index must be below
    // s.layout.size(); it is not checked here. Region ids count the images of earlier segments, so
    // with layout {2, 1} the image in segment 1 gets region id 3, as it does in a GenDC fill.
    const PixelFormatInfo* format = FindPixelFormat(s.pixelFormat);
    const uint64_t imageBytes = format ? ImageBytes(*format, s.width, s.height) : 0;
    uint32_t first = 0;
    for (uint32_t i = 0; i < index; ++i)
        first += s.layout[i];
    const uint64_t lead = index == 0 ? s.Lead() : 0;
    info.size_ = lead + imageBytes * s.layout[index];
    info.position_ = index;
    info.images_.clear();
    for (uint32_t k = 0; k < s.layout[index]; ++k) {
        ImageInfo image;
        image.width_ = s.width;
        image.height_ = s.height;
        image.xOffset_ = s.offsetX;
        image.yOffset_ = s.offsetY;
        image.length_ = imageBytes;
        image.offset_ = lead + k * imageBytes;
        image.pixelFormat_ = s.pixelFormat;
        image.pixelFormatValue_ = format ? format->code : 0;
        if (s.genDC) {
            image.sourceId_ = 1;
            image.regionId_ = first + k + 1;
        }
        info.images_.push_back(image);
    }
}

} // namespace TARVEX2::detail
