#include "camera/CameraConnector.h"

#include <algorithm>
#include <boost/chrono/duration.hpp>
#include <cassert>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "camera/BufferBudget.h"
#include "camera/BufferConnector.h"
#include "camera/DataStreamAccess.h"
#include "camera/PendingGiveBacks.h"
#include "camera/TraceLine.h"
#include "camera/UpdateProgressWrapper.h"
#include "core/BestEffort.h"
#include "core/DevEventManager.h"
#include "core/EventInternal.h"
#include "core/ExceptionText.h"
#include "core/lifecycle/ForkGate.h"
#include "core/lifecycle/ProcessEnd.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/CamInfoInternal.h"
#include "discovery/PnpEventManager.h"
#include "discovery/TARVEX2Interface.h"
#include "feature/FeatureListInternal.h"
#include "image/ImageInternal.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ZylEventCallback.h"
#include "vireon/ZylException.h"
#include "vireon/ZylImageCallback.h"
#include "vireon/ZylStringList.h"

namespace {

// The image callback's key in its registry.
constexpr const char* kImageCallback = "";

std::string Text(const TARVEX2::String& text) { return std::string(text.c_str(), text.size()); }

// Images often follow each other within microseconds: a waiter that watches the queue briefly
// before it sleeps spares the receive thread a wake-up call and itself a sleep per image.
constexpr auto kWatchBeforeSleep = std::chrono::microseconds(20);

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

template <class Ready>
void WatchBeforeSleep(CameraConnector::BoostMutex& mutex, Ready ready) VIREON_REQUIRES(mutex) {
    mutex.unlock();
    const auto end = std::chrono::steady_clock::now() + kWatchBeforeSleep;
    while (!ready() && std::chrono::steady_clock::now() < end) {
        CpuRelax();
    }
    mutex.lock();
}

// The image queue's lock is held for a few steps only: a thread that finds it taken spins
// briefly before it sleeps, since sleeping and waking cost both threads a system call.
constexpr int kLockSpins = 64;

boost::unique_lock<boost::mutex> LockQueue(boost::mutex& mutex) {
    for (int attempt = 0; attempt < kLockSpins; ++attempt) {
        if (mutex.try_lock()) {  // lock unseen: the native mutex; the analysis checks the ConditionLock it locks for
            return boost::unique_lock<boost::mutex>(mutex, boost::adopt_lock);
        }
        CpuRelax();
    }
    return boost::unique_lock<boost::mutex>(mutex);
}

// Boost's condition variables take boost::chrono alone: a deadline of the standard clock is waited
// for as the time left until it. The caller holds `held`, which `ready` requires (ConditionWait).
template <class Ready>
void WaitUntil([[maybe_unused]] CameraConnector::BoostMutex& held, boost::condition_variable& condition,
               ConditionLock<CameraConnector::BoostMutex>& lock, std::chrono::steady_clock::time_point deadline,
               Ready ready) VIREON_REQUIRES(held) VIREON_NO_THREAD_SAFETY_ANALYSIS {
    const auto left =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
    condition.wait_for(lock.native(), boost::chrono::nanoseconds(left.count()), ready);
}

// Counts a sleeper on a condition for the time of its wait (under the queue lock), so that a
// notifier can skip the wake-up call while nobody sleeps.
class SleeperCount {
public:
    explicit SleeperCount(std::uint32_t& count) : count(count) { ++count; }
    ~SleeperCount() { --count; }
    SleeperCount(const SleeperCount&) = delete;
    SleeperCount& operator=(const SleeperCount&) = delete;

private:
    std::uint32_t& count;
};

}  // namespace

std::string CameraConnector::Label() const { return identity.Label(); }

std::string CameraConnector::DeviceId() const { return identity.DeviceId(); }

std::shared_ptr<SwitchedConnector> CameraConnector::Alive() { return weak_from_this().lock(); }

void CameraConnector::SetIdentity(std::string newDeviceId, std::string newLabel) {
    identity.Set(std::move(newDeviceId), std::move(newLabel));
}

CameraConnector::CameraConnector()
    : loader(TARVEX2Interface::GetInstance().Connect()),
      updateProgress(std::make_shared<UpdateProgressWrapper>()),
      camInfo(std::make_shared<CamInfoInternal>()),
      featureList(std::make_shared<FeatureListInternal>()),
      chunkList(std::make_shared<Vireon::ZylStringList>()),
      runtimeInfoList(std::make_shared<FeatureListInternal>()),
      eventList(std::make_shared<Vireon::ZylStringList>()),
      enabledEventList(std::make_shared<Vireon::ZylStringList>()),
      devEventManager(std::make_shared<DevEventManager>()) {}

// ---------------------------------------------------------------- counted start and stop

void CameraConnector::StartStreaming(bool byUser) {
    ScopedLock<OwnedMutex> lock(startStopMutex);
    if (stopCount == 0) {
        StartAcquisition();
        return;
    }
    if (byUser) {
        if (stoppedByUser) {
            --stopCount;
        }
        stoppedByUser = false;
    } else {
        --stopCount;
    }
    if (stopCount == 0) {
        StartAcquisition();
    }
}

void CameraConnector::StopStreaming(bool byUser) {
    // The library's own stops restart soon: a poll waits through them.
    std::optional<EndPolls> ending;
    if (byUser) {
        ending.emplace(*this, PollEnd::Stop);
    }
    ScopedLock<OwnedMutex> lock(startStopMutex);
    if (stopCount == 0) {
        StopAcquisition();
    }
    if (byUser) {
        if (!stoppedByUser) {
            ++stopCount;
        }
        stoppedByUser = true;
    } else {
        ++stopCount;
    }
}

// ---------------------------------------------------------------- contiguous memory

std::uint64_t CameraConnector::GetCmaFreeMemory() { return 0; }

std::uint64_t CameraConnector::CurrentPayloadSize() {
    try {
        ScopedLock<OwnedMutex> lock(stateMutex);
        if (device == nullptr) {
            return 0;
        }
        const std::int64_t payload = device->GetRemoteNode("PayloadSize")->GetInt();
        return payload > 0 ? static_cast<std::uint64_t>(payload) : 0;
    } catch (const TARVEX2::Exceptions::IException&) {
        // Unknown counts as none: announcing the buffers checks the payload again.
        return 0;
    }
}

std::uint32_t CameraConnector::GetCmaFd(std::uint64_t payloadSize) {
    TARVEX2::NodeMap* module = AcquisitionDevice()->GetNodeList();
    if (module == nullptr || !module->GetNodePresent("USBFileDescriptor")) {
        return 0;
    }
    auto fd = static_cast<std::uint32_t>(module->GetNode("USBFileDescriptor")->GetInt());
    if (fd == 0) {
        return 0;
    }
    if (GetCmaFreeMemory() >= (payloadSize / 1024) * imageBufferCount) {
        return fd;
    }
    VIREON_TRACE(3, Label(), "CameraConnector::GetCmaFd", this,
                 "Failed to get continous memory, falling back to paged memory!");
    return 0;
}

// ---------------------------------------------------------------- stream buffers

void CameraConnector::DeactivateBuffers() {
    for (auto& entry : bufferMap) {
        ScopedLock<BufferConnector::Mutex> bufferLock(entry.second->holdMutex);
        entry.second->active = false;
    }
}

void CameraConnector::AddBuffersToStream(TARVEX2::DataStream* dataStream) {
    ScopedLock<OwnedMutex> lock(bufferMutex);
    DeactivateBuffers();
    TARVEX2::BufferList* list = dataStream->GetBufferList();
    list->DiscardAllBuffers();
    list->clear();
    bufferMap.clear();
    auto payloadSize =
        static_cast<std::uint64_t>(AcquisitionDevice()->GetRemoteNode("PayloadSize")->GetInt());
    if (payloadSize < 4) {
        payloadSize = 4;
    }
    if (userBufferMode) {
        AddUserBuffersToStream(dataStream, payloadSize);
    } else {
        AddInternalBuffersToStream(dataStream, payloadSize);
    }
}

void CameraConnector::AddInternalBuffersToStream(TARVEX2::DataStream* dataStream, std::uint64_t payloadSize) {
    TARVEX2::BufferList* list = dataStream->GetBufferList();
    // The payload may have grown since the count was accepted; never allocate until memory runs out.
    if (!BufferBudget::Fits(imageBufferCount, payloadSize)) {
        VIREON_TRACE(4, Label(), "CameraConnector::AddInternalBuffersToStream", this,
                     std::to_string(imageBufferCount) + " image buffers of " + std::to_string(payloadSize) +
                         " bytes do not fit into the memory of this machine.");
        return;
    }
    std::uint32_t fd = GetCmaFd(payloadSize);
    std::uint64_t announced = 0;
    while (announced < imageBufferCount) {
        auto buffer = std::make_shared<BufferConnector>(payloadSize, nullptr);
        if (buffer->buffer == nullptr) {
            break;
        }
        if (fd == 0 || buffer->contiguousMemory) {
            bufferMap.emplace(buffer->buffer, buffer);
            list->Add(buffer->buffer);
            ++announced;
            continue;
        }
        VIREON_TRACE(3, Label(), "CameraConnector::AddInternalBuffersToStream", this,
                     "Failed to get continous memory, falling back to paged memory!");
        list->DiscardAllBuffers();
        list->clear();
        bufferMap.clear();
        announced = 0;
        fd = 0;
    }
    list->FlushAllToInputQueue();
}

void CameraConnector::QueueBuffer(BufferPtr& buffer) {
    ScopedLock<BufferConnector::Mutex> lock(buffer->holdMutex);
    if (buffer->holders == 0 && buffer->active && buffer->buffer != nullptr) {
        buffer->buffer->QueueBuffer();
    }
}

bool CameraConnector::IsOutOfBuffers(std::chrono::steady_clock::time_point deadline) {
    try {
        UniqueLock<OwnedMutex> lock(stateMutex, std::defer_lock);
        if (!lock.try_lock_until(deadline)) {
            return false;
        }
        if (device == nullptr) {
            return false;
        }
        TARVEX2::DataStream* dataStream = FirstDataStream(device);
        if (dataStream == nullptr) {
            return false;
        }
        TARVEX2::BufferList* list = dataStream->GetBufferList();
        if (list->GetQueuedCount() != 0 || list->GetAwaitDeliveryCount() != 0) {
            return false;
        }
        // A restart or a revoke holds it across calls into the stream: the buffers are changing then.
        UniqueLock<OwnedMutex> bufferLock(bufferMutex, std::defer_lock);
        if (!bufferLock.try_lock_until(deadline)) {
            return false;
        }
        if (bufferMap.empty()) {
            return true;
        }
        if (!acquisitionRunning) {
            return false;
        }
        // The counts may predate a rebuild of the buffers, and a buffer on its way from the
        // stream through the receive thread to the queue is in neither count: only images
        // holding every buffer leave none to fill. A buffer whose lock is taken is on its way
        // (its last image hands it back to the stream under that lock).
        for (auto& entry : bufferMap) {
            UniqueLock<BufferConnector::Mutex> held(entry.second->holdMutex, std::defer_lock);
            if (!held.try_lock() || entry.second->holders == 0) {
                return false;
            }
        }
        return true;
    } catch (...) {
        // A question that fails is no proof: the poll reports a time-out, and the next one asks again.
        return false;
    }
}

void CameraConnector::EnableGenDC(TARVEX2::NodeMap* remoteNodeMap) {
    try {
        auto it = remoteNodeMap->find("GenDCStreamingMode");
        if (it != remoteNodeMap->end() && Text(it->GetValue()) != "On") {
            it->SetValue("On");
        }
    } catch (...) {
        VIREON_TRACE(3, Label(), "CameraConnector::EnableGenDC", this,
                     "Could not activate GenDC Streaming for device '" + Label() + "'.");
    }
}

// ---------------------------------------------------------------- acquisition

bool CameraConnector::StartAcquisition() {
    TARVEX2::Device* const device = AcquisitionDevice();
    if (device == nullptr || receiveThread.Started()) {
        return false;
    }
    AssertReceiveStopped();
    // Set again below for each way a start fails; one with nothing to stream into is no failure.
    startFailed = true;
    try {
        TARVEX2::DataStreamList* streams = device->GetDataStreams();
        if (streams == nullptr) {
            return false;
        }
        if (streams->size() == 0) {
            streams->Refresh();
        }
        if (streams->size() == 0) {
            startFailed = false;
            return false;
        }
        TARVEX2::DataStream* dataStream = FirstDataStream(device);
        // Closing the device closes its streams: a device opened again needs its stream
        // opened again, not only a fresh one.
        if (!dataStream->IsOpen()) {
            dataStream->Open();
            AddRuntimeInfo("StreamStatistic", dataStream);
        } else if (dataStream->GetIsGrabbing()) {
            // A stop whose stream refused left it grabbing: its buffers change only once it stops.
            dataStream->StopAcquisition();
        }
        std::deque<BufferPtr> dropped;
        BufferPtr held;
        {
            ScopedLock<BoostMutex> lock(queueMutex);
            dropped.swap(pendingBuffers);
            held = std::move(heldBuffer);
        }
        // Outside the queue lock: the last hold hands the buffer back to the stream.
        if (held) {
            held->Unhold();
        }
        dropped.clear();
        AddBuffersToStream(dataStream);
        {
            ScopedLock<OwnedMutex> lock(bufferMutex);
            if (bufferMap.empty()) {
                startFailed = false;
                return false;
            }
        }
        try {
            dataStream->StartAcquisitionContinuous();
        } catch (const TARVEX2::Exceptions::IException& e) {
            // A stream that refuses to start is a failed start: nothing runs.
            VIREON_TRACE(4, Label(), "CameraConnector::StartAcquisition", this,
                         "Start acquisition for device '" + Label() + "' not possible: " + e.GetDescription().str());
            BestEffort([dataStream] { dataStream->GetBufferList()->DiscardAllBuffers(); });
            return false;
        }
        stream = dataStream;
        stopReceiving = false;
        if (!receiveThread.Start([this, dataStream] { ReceiveBuffer(dataStream); })) {
            // Refused: the process's end has begun.
            dataStream->StopAcquisition();
            dataStream->GetBufferList()->DiscardAllBuffers();
            stream = nullptr;
            return false;
        }
        device->GetRemoteNode("AcquisitionStart")->Execute();
        acquisitionRunning = true;
        startFailed = false;
        return true;
    } catch (...) {
        VIREON_TRACE(4, Label(), "CameraConnector::StartAcquisition", this,
                     "Start acquisition for device '" + Label() +
                         "' not possible: " + CurrentExceptionText("unknown failure"));
        // Nothing runs after a failed start, also when the receive thread had begun: the stream
        // stops and the thread ends, as at a stop. The failed start is what counts.
        if (receiveThread.Started()) {
            BestEffort(startStopMutex, [this]() VIREON_REQUIRES(startStopMutex) { StopAcquisition(); });
        }
        return false;
    }
}

bool CameraConnector::StopAcquisition() {
    TARVEX2::Device* const device = AcquisitionDevice();
    if (device == nullptr || !receiveThread.Started()) {
        return false;
    }
    // A camera without the command, or one that refuses it, stops with its data stream below.
    BestEffort([device] { device->GetRemoteNode("AcquisitionStop")->Execute(); });
    try {
        if (stream != nullptr) {
            stream->StopAcquisition();
        }
    } catch (...) {
        // Acquisition ends all the same, so that IsStreaming says that no image comes: the receive
        // thread leaves its stream, and the next start stops the stream first.
        VIREON_TRACE(4, Label(), "CameraConnector::StopAcquisition", this,
                     "Could not stop the data stream of device '" + Label() + "': " + CurrentExceptionText("unknown failure") +
                         "; acquisition ends without it.");
    }
    stopReceiving = true;
    receiveThread.End();
    acquisitionRunning = false;
    return true;
}

bool CameraConnector::TraceFromReceiveThread(int level, const std::string& text) {
    std::shared_ptr<CameraConnector> hold = weak_from_this().lock();
    TraceMessage(level, text, Label(), "CameraConnector::ReceiveBuffer", this);
    hold.reset();  // the last reference when the callback let go of the camera: it ends here
    return !OwnedThread::WasLetGo();
}

// ---------------------------------------------------------------- receive thread

void CameraConnector::ReceiveBuffer(TARVEX2::DataStream* dataStream) {
    TARVEX2::Buffer* filled = nullptr;
    std::vector<BufferPtr> dropped;
    // A run of failed calls gets one trace line.
    bool failing = false;
    for (;;) {
        try {
            if (stopReceiving || !dataStream->GetIsGrabbing()) {
                return;
            }
            filled = WaitForFilledBuffer(dataStream, 1);
            failing = false;
            if (filled == nullptr) {
                continue;
            }
            if (filled->GetIsIncomplete()) {
                TARVEX2::Buffer* back = filled;
                filled = nullptr;
                if (TraceActive() &&
                    !TraceFromReceiveThread(3, "Dropped incomplete image. " + TracePointer(back))) {
                    return;  // the stream went with the connector
                }
                back->QueueBuffer();
                continue;
            }
            const BufferPtr* const known = ReceivedBuffer(filled);
            if (known == nullptr) {
                TARVEX2::Buffer* back = filled;
                filled = nullptr;
                if (TraceActive() &&
                    !TraceFromReceiveThread(3, "Dropped unknown image. " + TracePointer(back))) {
                    return;
                }
                back->QueueBuffer();
                continue;
            }
            // Counted here, not under the queue lock: a poll waits for that lock.
            std::uint32_t images = 0;
            try {
                images = filled->GetImageCount();
            } catch (const TARVEX2::Exceptions::IException&) {
                TARVEX2::Buffer* back = filled;
                filled = nullptr;
                if (TraceActive() &&
                    !TraceFromReceiveThread(3, "Dropped image without image count. " + TracePointer(back))) {
                    return;
                }
                back->QueueBuffer();
                continue;
            }
            filled = nullptr;
            bool wakePoller;
            bool wakeCallback;
            {
                ConditionLock<BoostMutex> lock(queueMutex, LockQueue);
                while (!pendingBuffers.empty() && pendingBuffers.size() >= imageBufferCycleCount) {
                    dropped.push_back(std::move(pendingBuffers.front()));
                    pendingBuffers.pop_front();
                }
                (*known)->imageIndex = 0;
                (*known)->imageCount = images;
                pendingBuffers.push_back(*known);
                ++queuedImages;
                wakePoller = pollSleepers != 0;
                wakeCallback = callbackSleepers != 0;
            }
            if (wakeCallback) {
                callbackCondition.notify_all();
            }
            if (wakePoller) {
                pollCondition.notify_all();
            }
            // Older images nobody took go back to the stream outside the queue lock, which
            // pollers wait for. While this thread runs, no buffer leaves the stream (revoking
            // one stops this thread first), so handing it back cannot fail for that.
            while (!dropped.empty()) {
                dropped.back()->buffer->QueueBuffer();
                dropped.pop_back();
            }
        } catch (...) {
            // A stream fails a call now and then: receiving goes on until a stop ends it. A buffer
            // the thread had taken goes back to the stream, as far as it can.
            const std::string failure = CurrentExceptionText("unknown failure");
            if (filled != nullptr) {
                BestEffort([filled] { filled->QueueBuffer(); });
                filled = nullptr;
            }
            for (const BufferPtr& back : dropped) {
                BestEffort([&back] { back->buffer->QueueBuffer(); });
            }
            dropped.clear();
            if (!failing && TraceActive() &&
                !TraceFromReceiveThread(4, "Receiving goes on after a failed call: " + failure)) {
                return;
            }
            if (failing) {
                // A stream that fails every call is not asked in a tight loop.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            failing = true;
        }
    }
}

CameraConnector::EndPolls::EndPolls(CameraConnector& connector, PollEnd end)
    : connector(connector), end(end) {
    connector.BeginPollEnd(end);
}

CameraConnector::EndPolls::~EndPolls() { connector.FinishPollEnd(end); }

void CameraConnector::BeginPollEnd(PollEnd end) {
    ScopedLock<BoostMutex> lock(queueMutex);
    ++pollEndsBegun;
    ++pollEndsUnderWay[static_cast<std::size_t>(end)];
    pollCondition.notify_all();
}

void CameraConnector::FinishPollEnd(PollEnd end) {
    ScopedLock<BoostMutex> lock(queueMutex);
    --pollEndsUnderWay[static_cast<std::size_t>(end)];
}

bool CameraConnector::RemovalUnderWay() {
    ScopedLock<BoostMutex> lock(queueMutex);
    return pollEndsUnderWay[static_cast<std::size_t>(PollEnd::Removal)] != 0;
}

CameraConnector::PolledImage CameraConnector::PollImage(std::uint32_t timeout, Vireon::Image& image) {
    BufferPtr buffer;
    std::uint32_t index = 0;
    std::uint32_t count = 0;
    {
        ConditionLock<BoostMutex> lock(queueMutex, LockQueue);
        // Images queued while an image callback is registered are the callback's.
        const auto imageReady = [this]() VIREON_REQUIRES(queueMutex) {
            return (heldBuffer || !pendingBuffers.empty()) && imageCallbacks.Empty();
        };
        const auto underWay = [this](PollEnd end) VIREON_REQUIRES(queueMutex) {
            return pollEndsUnderWay[static_cast<std::size_t>(end)] != 0;
        };
        const auto endUnderWay = [&]() VIREON_REQUIRES(queueMutex) {
            return underWay(PollEnd::Stop) || underWay(PollEnd::Disconnect) || underWay(PollEnd::Removal) ||
                   underWay(PollEnd::UpdateMode);
        };
        // Read before the lock is let go: a change that begins while this poll watches counts too.
        const std::uint64_t begun = pollEndsBegun;
        bool ready = imageReady();
        if (!ready && timeout != 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
            const std::uint64_t seen = queuedImages.load();
            WatchBeforeSleep(queueMutex, [&] { return queuedImages.load() != seen; });
            SleeperCount sleeping(pollSleepers);
            // The flags close the gap since the caller's availability check: a change sets them
            // before its EndPolls goes.
            WaitUntil(queueMutex, pollCondition, lock, deadline, [&]() VIREON_REQUIRES(queueMutex) {
                ready = imageReady();
                return ready || pollEndsBegun != begun || endUnderWay() || !connected || !online ||
                       updateMode;
            });
        }
        if (!ready) {
            PolledImage none;
            none.ended = pollEndsBegun != begun || endUnderWay();
            none.underWay = {underWay(PollEnd::Disconnect), underWay(PollEnd::Removal),
                             underWay(PollEnd::UpdateMode)};
            none.callbackRegistered = !imageCallbacks.Empty();
            return none;
        }
        if (heldBuffer) {
            buffer = heldBuffer;  // the connector's hold comes with it
        } else {
            buffer = GetPendingBuffer();
            buffer->Hold();
        }
        // The receive thread counted the images before it queued the buffer.
        index = buffer->imageIndex++;
        count = buffer->imageCount;
        if (index + 1 < count) {
            heldBuffer = buffer;
            // The connector's hold stays with the rest of the images, which another thread may
            // take or give up before this image holds the buffer: the poll holds it till then.
            buffer->Hold();
        } else if (heldBuffer == buffer) {
            heldBuffer.reset();
        }
    }
    if (TraceActive()) {
        TraceMessage(1,
                     "Image " + std::to_string(index) + " of " + std::to_string(count) + " polled from " +
                         TracePointer(buffer->buffer),
                     Label(), "CameraConnector::PollImage", this);
    }
    ImageInternal::Bind(image, shared_from_this(), buffer, index, count);
    buffer->Unhold();  // the image holds the buffer from here on
    PolledImage polled;
    polled.received = true;
    polled.buffer = buffer->buffer;
    polled.indexAfter = index + 1;
    return polled;
}

bool CameraConnector::HasPendingBuffer() { return !pendingBuffers.empty(); }

CameraConnector::BufferPtr CameraConnector::GetPendingBuffer() {
    BufferPtr buffer = pendingBuffers.front();
    pendingBuffers.pop_front();
    return buffer;
}

void CameraConnector::ClearImages() {
    std::deque<BufferPtr> cleared;
    BufferPtr held;
    {
        ScopedLock<BoostMutex> lock(queueMutex);
        cleared.swap(pendingBuffers);
        held = std::move(heldBuffer);
    }
    // A closed stream (camera offline or disconnected) takes none back: the image is dropped, and
    // the next start announces buffers anew.
    HandBack(cleared);
    if (held) {
        // Its remaining images are given up; the last image still out hands it back.
        held->Unhold();
    }
}

void CameraConnector::SetImageBufferCycleCount(std::uint64_t count) {
    std::deque<BufferPtr> older;
    {
        ScopedLock<BoostMutex> lock(queueMutex);
        if (count == imageBufferCycleCount) {
            return;
        }
        imageBufferCycleCount = count;
        while (!pendingBuffers.empty() && pendingBuffers.size() >= count) {
            older.push_back(std::move(pendingBuffers.front()));
            pendingBuffers.pop_front();
        }
    }
    HandBack(older);
}

void CameraConnector::HandBack(const std::deque<BufferPtr>& taken) {
    for (const BufferPtr& buffer : taken) {
        ScopedLock<BufferConnector::Mutex> bufferLock(buffer->holdMutex);
        buffer->RequeueBuffer();
    }
}

// ---------------------------------------------------------------- image callback

bool CameraConnector::OnCallbackThread() const { return callbackThread.IsCurrent(); }

const CameraConnector* CameraConnector::JoinedThreadOwner() {
    // Only a connector names itself as its threads' owner.
    return static_cast<const CameraConnector*>(OwnedThread::CurrentOwner());
}

void CameraConnector::EnableImageCallback(const Vireon::ZylImageCallback& callback) {
    auto* target = const_cast<Vireon::ZylImageCallback*>(&callback);
    if (OnCallbackThread()) {
        // From inside the callback: this thread keeps running and delivers again.
        imageCallbacks.Register(kImageCallback, target);
        stopCallbackThread = false;
        return;
    }
    CallbackRegistry<Vireon::ZylImageCallback>::Ticket replaced;
    bool refused = false;
    {
        ScopedLock<OwnedMutex> control(callbackControlMutex);
        if (callbackThread.Started() && stopCallbackThread) {
            // Stopped from inside: its last call may still run.
            JoinCallbackThread(Waits::Kind::CallbackReturn);
        }
        replaced = imageCallbacks.Replace(kImageCallback, target);
        refused = replaced.Refused();  // the process's end has begun
        if (!refused) {
            stopCallbackThread = false;
            if (!callbackThread.Started() && !callbackThread.Start([this] { ReceiveImages(); })) {
                // Refused: the process's end has begun since, and stopped this thread or will.
                replaced = imageCallbacks.UnfileAll();
                refused = true;
            } else {
                // Buffers that wait already are delivered at once. Held so that a callback thread
                // between its look at the queue and its sleep gets the notify.
                ScopedLock<BoostMutex> lock(queueMutex);
                WakeCallbackThread();
            }
        }
    }
    // Without the lock, as a disable's wait: the replaced callback's running call may drop this camera.
    imageCallbacks.AwaitReturn(replaced);
    if (refused) {
        ProcessEnd::Refuse();
    }
}

void CameraConnector::DisableImageCallback() {
    // Returns at once inside the callback, else once its running call has returned.
    imageCallbacks.RevokeAll();
    {
        // The queued images are the polls' now: a poll waiting already takes them.
        ScopedLock<BoostMutex> lock(queueMutex);
        WakePolls();
    }
    if (OnCallbackThread()) {
        // No join of the own thread: it ends after this buffer.
        stopCallbackThread = true;
        return;
    }
    ScopedLock<OwnedMutex> control(callbackControlMutex);
    JoinCallbackThread(Waits::Kind::CallbackReturn);
}

void CameraConnector::ReceiveImages() {
    for (;;) {
        std::shared_ptr<CameraConnector> keepAlive;
        CallbackRegistry<Vireon::ZylImageCallback>::Claimed claimed;
        BufferPtr buffer;
        std::uint32_t index = 0;
        std::uint32_t count = 0;
        {
            ConditionLock<BoostMutex> lock(queueMutex, LockQueue);
            // Queued images are the callback's only while one is registered, else the polls'.
            auto ready = [this]() VIREON_REQUIRES(queueMutex) {
                return stopCallbackThread || callbackJoinRequested ||
                       ((heldBuffer || !pendingBuffers.empty()) && !imageCallbacks.Empty());
            };
            for (;;) {
                if (!ready()) {
                    const std::uint64_t seen = queuedImages.load();
                    WatchBeforeSleep(queueMutex, [&] {
                        return queuedImages.load() != seen || stopCallbackThread || callbackJoinRequested;
                    });
                    SleeperCount sleeping(callbackSleepers);
                    ConditionWait(queueMutex, lock, callbackCondition, ready);
                }
                if (stopCallbackThread || callbackJoinRequested) {
                    return;
                }
                // Claimed under the queue lock, where polls ask the registry: an image taken here
                // reaches the callback (a disable waits for the claimed call), and one left here
                // stays queued for polls. So each image reaches exactly one of them.
                claimed = imageCallbacks.Claim(kImageCallback);
                if (claimed) {
                    break;
                }
            }
            keepAlive = weak_from_this().lock();
            if (!keepAlive) {
                return;  // being destroyed on another thread, which joins this one
            }
            // One image at a time, as a poll takes it: the rest of a multi-image buffer stays in
            // the queue (heldBuffer), for polls once the callback is disabled.
            if (heldBuffer) {
                buffer = heldBuffer;  // the connector's hold comes with it
            } else {
                buffer = GetPendingBuffer();
                buffer->Hold();
            }
            // The receive thread counted the images before it queued the buffer.
            index = buffer->imageIndex++;
            count = buffer->imageCount;
            if (index + 1 < count) {
                heldBuffer = buffer;
                buffer->Hold();  // this thread's, until the image holds the buffer
            } else if (heldBuffer == buffer) {
                heldBuffer.reset();
            }
            deliveredBuffer = buffer;
            deliveredSerial = ++deliveries;
        }
        // The callback runs without the queue lock, so it may poll, clear, stop or
        // restart streaming, change buffer counts and enable or disable the callback.
        {
            Vireon::Image image;
            ImageInternal::Bind(image, keepAlive, buffer, index, count);
            buffer->Unhold();  // the image holds the buffer from here on
            DistributeImage(image, *claimed);
        }
        claimed = {};
        {
            ScopedLock<BoostMutex> lock(queueMutex);
            deliveredBuffer.reset();
        }
        deliveryEnded.notify_all();
        buffer.reset();
        keepAlive.reset();
        if (OwnedThread::WasLetGo()) {
            return;  // the connector ended on this thread
        }
    }
}

void CameraConnector::DistributeImage(const Vireon::Image& image, Vireon::ZylImageCallback& callback) {
    try {
        callback.ImageCallback(image);
    } catch (const Vireon::ZylException& e) {
        VIREON_TRACE(4, Label(), "CameraConnector::DistributeImage", this,
                     std::string("Catched unhandled vireon exception from image callback! Message:") +
                         e.GetDescription());
    } catch (...) {
        VIREON_TRACE(4, Label(), "CameraConnector::DistributeImage", this,
                     "Catched unhandled exception from image callback!");
    }
}

// ---------------------------------------------------------------- lifecycle

void CameraConnector::AttachDevice(TARVEX2::Device* newDevice) {
    ScopedLock<OwnedMutex> lock(startStopMutex);
    SetDevice(newDevice);
}

void CameraConnector::SetDevice(TARVEX2::Device* newDevice) {
    device = newDevice;
    attachedDevice = newDevice;
}

// Not checked by the analysis, which knows `device` under stateMutex alone: it changes only in
// SetDevice, which requires startStopMutex too, so that lock alone keeps it.
TARVEX2::Device* CameraConnector::AcquisitionDevice() const VIREON_NO_THREAD_SAFETY_ANALYSIS {
    return device;
}

void CameraConnector::AssertReceiveStopped() const { assert(!receiveThread.Started()); }

// Not checked by the analysis: the receive thread reads bufferMap without bufferMutex, which a
// restart or a revoke holds across calls into the stream. Every change of the table requires
// receiveStopped (StartAcquisition runs only without the thread, a revoke erases only then, the
// destructor stops it), so the table stays as it is while the thread runs.
const CameraConnector::BufferPtr* CameraConnector::ReceivedBuffer(TARVEX2::Buffer* filled) const
    VIREON_NO_THREAD_SAFETY_ANALYSIS {
    const auto known = bufferMap.find(filled);
    return known != bufferMap.end() ? &known->second : nullptr;
}

void CameraConnector::ResetLists() {
    auto features = std::make_shared<FeatureListInternal>();
    auto chunks = std::make_shared<Vireon::ZylStringList>();
    auto runtimeInfo = std::make_shared<FeatureListInternal>();
    auto events = std::make_shared<Vireon::ZylStringList>();
    ScopedLock<BoostMutex> lock(listMutex);
    // The old lists stay whole for whoever holds them; they are released outside the lock.
    featureList.swap(features);
    chunkList.swap(chunks);
    runtimeInfoList.swap(runtimeInfo);
    eventList.swap(events);
}

void CameraConnector::PublishFeatureList(std::shared_ptr<FeatureListInternal> list) {
    ScopedLock<BoostMutex> lock(listMutex);
    featureList.swap(list);
}

void CameraConnector::Init() {
    bool streamingStarted = false;
    try {
        if (!device->IsOpen()) {
            device->Open();
        }
        camInfo = std::make_shared<CamInfoInternal>();
        camInfo->Connect(device);
        TARVEX2::NodeMap* remote = device->GetRemoteNodeList();
        // Built completely before anyone can look a name up in it.
        auto features = std::make_shared<FeatureListInternal>();
        features->Connect(remote, weak_from_this());
        PublishFeatureList(std::move(features));
        EnableGenDC(remote);
        try {
            devEventManager->Attach(device);
        } catch (...) {
            VIREON_TRACE(3, Label(), "CameraConnector::Init", this,
                         "Could not activate event handling for device '" + Label() + "'.");
        }
        {
            ScopedLock<OwnedMutex> lock(startStopMutex);
            startFailed = false;
        }
        StartStreaming(false);
        streamingStarted = true;
        bool userStopped;
        bool startRefused;
        {
            ScopedLock<OwnedMutex> lock(startStopMutex);
            userStopped = stoppedByUser;
            startRefused = startFailed;
        }
        // Any failed step of the stream's set-up fails the connect; a camera with nothing to stream
        // into (user buffer mode without buffers) connects.
        if (!userStopped && startRefused) {
            VIREON_TRACE(4, Label(), "CameraConnector::Init", this,
                         "Start acquisition for device '" + Label() + "' not possible.");
            throw Vireon::NoAccessException("Start acquisition not possible.");
        }
        AddRuntimeInfo("DeviceInformation", device);
        AddRuntimeInfo("InterfaceInformation", parentInterface);
        AddRuntimeInfo("SystemInformation", parentInterface->GetParent());
    } catch (...) {
        // Leave no half-initialised device behind: give back the counted start, close
        // the device and forget it, so that the next attempt starts clean.
        if (streamingStarted) {
            StopStreaming(false);
        }
        // The failure of Init is what the caller learns; the clean-up goes as far as it can.
        BestEffort([this] { devEventManager->Detach(); });
        const bool closed = BestEffortOr(false, stateMutex, [this]() VIREON_REQUIRES(stateMutex) {
            device->Close();
            return true;
        });
        if (closed) {
            // As in Deinit: a stream that refused to stop ends with its device, and so does its
            // receive thread, or the next connect never starts acquisition.
            StopReceiveThread();
        }
        AttachDevice(nullptr);
        ResetLists();
        throw;
    }
}

void CameraConnector::Deinit() {
    ResetLists();
    if (device == nullptr) {
        return;
    }
    // A device that cannot tell is closed as an open one.
    const bool open = BestEffortOr(true, stateMutex, [this]() VIREON_REQUIRES(stateMutex) { return device->IsOpen(); });
    if (!open) {
        return;
    }
    StopStreaming(false);
    try {
        devEventManager->Detach();
    } catch (...) {
        VIREON_TRACE(3, Label(), "CameraConnector::Deinit", this,
                     "Could not deactivate event handling for device '" + Label() + "'.");
    }
    bool closed = false;
    try {
        device->Close();
        closed = true;
    } catch (...) {
        VIREON_TRACE(3, Label(), "CameraConnector::Deinit", this,
                     "Could not close device '" + Label() + "'.");
    }
    if (closed) {
        // A stream that could not be stopped (a device already gone) ends with its
        // device; its receive thread must not outlive it, or the next start never runs.
        StopReceiveThread();
    }
    AttachDevice(nullptr);
}

void CameraConnector::Connect(TARVEX2::Device* newDevice) {
    ScopedLock<OwnedMutex> lock(stateMutex);
    const bool ended = endedForProcess || ProcessEnd::Begun();
    if (ended || connected) {
        // The process is ending, or another call connected meanwhile: the device found for this
        // call goes back untouched, as far as it can.
        loader->DisconnectDevice(newDevice, this);
        if (ended) {
            throw Vireon::NoAccessException(TARVEX2Interface::kEndedText);
        }
        return;
    }
    AttachDevice(newDevice);
    bool initialised = false;
    try {
        parentInterface = newDevice->GetParent();
        SetIdentity(Text(newDevice->GetID()),
                    Text(newDevice->GetModel()) + "(" + Text(newDevice->GetSerialNumber()) + ")");
        firmwareUpdate = std::make_shared<TARVEX2::GenericFirmwareUpdate>(newDevice);
        Init();
        initialised = true;
        loader->GetPnpEventManager()->AddCamera(shared_from_this());
    } catch (...) {
        // A failed connect gives the device back only after it is closed, so that no
        // other camera takes a device that is still in use here. A failed Init has
        // closed it already. The closing goes as far as it can: the failure of the connect
        // is what the caller learns.
        firmwareUpdate.reset();
        if (initialised) {
            BestEffort(stateMutex, [this]() VIREON_REQUIRES(stateMutex) { Deinit(); });
        } else if (device != nullptr) {
            BestEffort(stateMutex, [this]() VIREON_REQUIRES(stateMutex) { device->Close(); });
        }
        AttachDevice(nullptr);
        // The device found for this call, also when the failure came before its id was known here.
        ReleaseDevice(newDevice);
        throw;
    }
    SetOnline(true);
    SetConnected(true);
    FollowDeviceWithPnPCallback(DeviceId());
}

void CameraConnector::ReleaseDevice(TARVEX2::Device* reserved) {
    try {
        if (reserved != nullptr) {
            loader->DisconnectDevice(reserved, this);
        } else {
            loader->DisconnectDevice(DeviceId(), this);
        }
    } catch (...) {
        VIREON_TRACE(3, Label(), "CameraConnector::ReleaseDevice", this,
                     "Could not give device '" + Label() + "' back: no other camera can take it.");
    }
    PendingGiveBacks::GaveBack(this);
}

void CameraConnector::Disconnect() {
    // Before the state lock, which a camera-file transfer may hold for seconds.
    EndPolls ending(*this, PollEnd::Disconnect);
    ScopedLock<OwnedMutex> lock(stateMutex);
    DisconnectLocked();
}

void CameraConnector::DisconnectLocked() {
    if (!connected) {
        return;
    }
    DisableUpdateModeLocked();
    // Only a map entry: one left behind is found dead and skipped.
    BestEffort([this] { loader->GetPnpEventManager()->RemoveCamera(*this); });
    FollowDeviceWithPnPCallback("");
    firmwareUpdate.reset();
    Deinit();
    // Closed first, freed second: no other camera can take a device still being closed.
    ReleaseDevice();
    SetConnected(false);
}

void CameraConnector::GoOffline() {
    VIREON_TRACE(2, Label(), "CameraConnector::GoOffline", this, "Disconnect");
    // The device is gone: polls end now, not once its close returns.
    EndPolls ending(*this, PollEnd::Removal);
    ScopedLock<OwnedMutex> lock(stateMutex);
    // In update mode the camera is not filed with the watcher: a switch that began before it
    // entered is stale, and leaving update mode opens the device afresh.
    if (!connected || updateMode) {
        return;
    }
    // Every removal counts, also one that finds the camera offline already (its last return
    // failed to re-initialise). Deinit of a camera without a device only replaces the lists.
    Deinit();
    SetOnline(false);
    ++offlineCount;
}

TARVEX2::Device* CameraConnector::FileAccessDevice() const {
    if (device != nullptr) {
        return device;
    }
    return updateMode ? updateDevice : nullptr;
}

void CameraConnector::GoOnline() {
    VIREON_TRACE(2, Label(), "CameraConnector::GoOnline", this, "Connect");
    ScopedLock<OwnedMutex> lock(stateMutex);
    if (!connected || online || updateMode) {
        return;
    }
    SetOnline(BringDeviceBack());
}

bool CameraConnector::BringDeviceBack() { return ReopenDevice().back; }

bool CameraConnector::EnableUpdateMode() {
    constexpr const char* method = "CameraConnector::EnableUpdateMode";
    ScopedLock<OwnedMutex> lock(stateMutex);
    if (updateMode) {
        return false;
    }
    // Checked again under the lock: the watcher may have switched the camera off since the
    // caller's check, and a camera without its device must not enter.
    if (!connected) {
        RaiseTraced<Vireon::NotConnectedException>("No device connected!", Label(), method, this);
    }
    if (!online) {
        RaiseTraced<Vireon::NoAccessException>("Device is offline!", Label(), method, this);
    }
    EndPolls ending(*this, PollEnd::UpdateMode);
    TARVEX2::Device* remembered = device;
    Deinit();
    if (remembered != nullptr) {
        try {
            remembered->Open();
        } catch (...) {
            // The device went away since the check. The camera is still filed with the watcher,
            // which counts the removal and brings it back at the replug.
            if (!BringDeviceBack()) {
                SetOnline(false);
            }
            throw;
        }
    }
    // Unfiled only once in update mode: until then the watcher's switches apply.
    loader->GetPnpEventManager()->RemoveCamera(*this);
    updateDevice = remembered;
    SetUpdateMode(true);
    return true;
}

CameraConnector::Reopening CameraConnector::ReopenDevice() {
    Reopening reopening;
    TARVEX2::Device* known = nullptr;
    try {
        known = loader->ReacquireDevice(DeviceId(), this);
        AttachDevice(known);
        if (device == nullptr) {
            reopening.refusal = "not found";
        } else {
            Init();
            reopening.back = true;
            return reopening;
        }
    } catch (const TARVEX2::Exceptions::IException& e) {
        reopening.refusal = e.GetDescription().str();
    } catch (const Vireon::ZylException& e) {
        reopening.refusal = e.GetDescription();
    } catch (...) {
        reopening.refusal = "unknown failure";
    }
    // Init has closed and forgotten the device.
    AttachDevice(nullptr);
    // A device that is away comes back at its replug. One that cannot tell, or that the loader did
    // not find, counts as plugged: the caller learns of the failure and can retry.
    const bool plugged = known == nullptr || BestEffortOr(true, [known] {
                             return known->GetAccessStatus().str() != "NoAccess";
                         });
    if (!plugged) {
        reopening.refusal.clear();
    }
    return reopening;
}

void CameraConnector::DisableUpdateMode() {
    constexpr const char* method = "CameraConnector::DisableUpdateMode";
    ScopedLock<OwnedMutex> lock(stateMutex);
    if (updateMode) {
        const std::string refusal = DisableUpdateModeLocked();
        if (!refusal.empty()) {
            VIREON_TRACE(4, Label(), method, this, "Device '" + Label() + "' did not open: " + refusal);
            RaiseTraced<Vireon::NoAccessException>("Device could not be opened again!", Label(), method, this);
        }
        return;
    }
    if (!connected || online) {
        return;
    }
    // A retry of a leave whose re-open failed.
    const Reopening reopening = ReopenDevice();
    SetOnline(reopening.back);
    if (reopening.back) {
        return;
    }
    if (reopening.refusal.empty()) {
        RaiseTraced<Vireon::NoAccessException>("Device is offline!", Label(), method, this);
    }
    VIREON_TRACE(4, Label(), method, this, "Device '" + Label() + "' did not open: " + reopening.refusal);
    RaiseTraced<Vireon::NoAccessException>("Device could not be opened again!", Label(), method, this);
}

std::string CameraConnector::DisableUpdateModeLocked() {
    if (!updateMode) {
        return {};
    }
    // The updater's handle is closed and the device opened afresh below, as after a replug: a
    // handle that went stale while the device was away (or rebooted for its new firmware)
    // would fail every access. The camera leaves update mode whatever fails here.
    if (updateDevice != nullptr) {
        BestEffort(stateMutex, [this]() VIREON_REQUIRES(stateMutex) { updateDevice->Close(); });
    }
    updateDevice = nullptr;
    const Reopening reopening = ReopenDevice();
    const bool back = reopening.back;
    std::shared_ptr<CameraConnector> self = weak_from_this().lock();  // empty while being destroyed
    if (self) {
        BestEffort([&] { loader->GetPnpEventManager()->AddCamera(self); });
    }
    if (!back && online) {
        // Without a device the camera is offline until the device comes back.
        SetOnline(false);
        ++offlineCount;
    }
    SetUpdateMode(false);
    return reopening.refusal;
}

// ---------------------------------------------------------------- events

PnpEventManager& CameraConnector::Watcher() {
    if (!loader) {
        // Made after the library ended for the process.
        throw Vireon::NoAccessException(TARVEX2Interface::kEndedText);
    }
    return *loader->GetPnpEventManager();
}

std::shared_ptr<EventInternal> CameraConnector::GetPnPEvent(std::uint32_t timeout) {
    return Watcher().GetEvent(DeviceId(), timeout);
}

void CameraConnector::ClearPnPEvents() { Watcher().ClearEvents(DeviceId()); }

void CameraConnector::EnablePnPEventCallback(Vireon::ZylEventCallback* callback) {
    PnPCallbackSlot::Ticket replaced;
    std::exception_ptr failure;
    {
        ScopedLock<Mutex> lock(pnpCallbackMutex);
        replaced = pnpSlot.Replace(callback);
        if (!replaced.Refused()) {
            try {
                RefilePnPCallback(Watcher());
            } catch (...) {
                replaced = pnpSlot.Unfile();  // covers the replaced callback's calls too
                failure = std::current_exception();
            }
        }
    }
    // The replaced callback's life ends as at its disable, whose wait this is.
    pnpSlot.AwaitReturn(replaced);
    if (replaced.Refused()) {
        ProcessEnd::Refuse();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void CameraConnector::DisablePnPEventCallback() { StopPnPCallback(Watcher()); }

void CameraConnector::StopPnPCallback(PnpEventManager& watcher) {
    PnPCallbackSlot::Ticket stopped;
    CallbackRegistry<Vireon::ZylEventCallback>::Ticket unfiled;
    {
        ScopedLock<Mutex> lock(pnpCallbackMutex);
        stopped = pnpSlot.Unfile();
        unfiled = RefilePnPCallback(watcher);
    }
    // Without the lock: the running call may enable or disable this camera's callback itself.
    pnpSlot.AwaitReturn(stopped);
    watcher.AwaitCalls(unfiled);
}

void CameraConnector::FollowDeviceWithPnPCallback(const std::string& heldDevice) {
    try {
        ScopedLock<Mutex> lock(pnpCallbackMutex);
        pnpDevice = heldDevice;
        RefilePnPCallback(Watcher());
    } catch (...) {
        VIREON_TRACE(3, Label(), "CameraConnector::FollowDeviceWithPnPCallback", this,
                     "Could not file the plug-and-play callback for device '" + heldDevice + "'.");
    }
}

CallbackRegistry<Vireon::ZylEventCallback>::Ticket CameraConnector::RefilePnPCallback(
    PnpEventManager& watcher) {
    const std::string key = pnpSlot.Filled() ? pnpDevice : std::string();
    CallbackRegistry<Vireon::ZylEventCallback>::Ticket unfiled;
    if (pnpFiledKey == key) {
        return unfiled;
    }
    if (!pnpFiledKey.empty()) {
        // Only this connector's own: another camera may hold the device and its callback by now.
        unfiled = watcher.UnfileCallback(pnpFiledKey, &pnpSlot);
        pnpFiledKey.clear();
    }
    if (!key.empty()) {
        // Without a wait: what it replaces is another connector's slot, which that connector waits for.
        watcher.FileCallback(&pnpSlot, key);
        pnpFiledKey = key;
    }
    return unfiled;
}

std::shared_ptr<EventInternal> CameraConnector::GetEvent(const std::string& name, std::uint32_t timeout) {
    if (name.empty()) {
        return devEventManager->GetEvent(timeout);
    }
    return devEventManager->GetEvent(name, timeout);
}

void CameraConnector::ClearEvents(const std::string& name) {
    if (name.empty()) {
        devEventManager->ClearEvents();
    } else {
        devEventManager->ClearEvents(name);
    }
}

void CameraConnector::EnableEventCallback(Vireon::ZylEventCallback* callback, const std::string& name) {
    devEventManager->EnableEventCallback(callback, name);
}

void CameraConnector::DisableEventCallback(const std::string& name) {
    devEventManager->DisableEventCallback(name);
}

void CameraConnector::SetEventQueueSize(const std::string& name, std::uint32_t size) {
    devEventManager->SetEventQueueSize(name, size);
}

// ---------------------------------------------------------------- lists and information

void CameraConnector::LogFeature(const std::string& name) {
    std::string text;
    {
        ScopedLock<OwnedMutex> lock(stateMutex);
        TARVEX2::NodeMap* remote = device != nullptr ? device->GetRemoteNodeList() : nullptr;
        if (remote != nullptr) {
            text = loader->GetNodeValueText(name, remote);
        }
    }
    if (text.empty()) {
        text = "not supported.";
    }
    VIREON_TRACE(2, Label(), "CameraConnector::LogFeature", this, name + " is " + text);
}

// The getters take only listMutex (not stateMutex): a list is handed out whole, and a reader
// that runs during a re-initialisation gets the list that was current before it.
std::shared_ptr<FeatureListInternal> CameraConnector::GetFeatureList() {
    ScopedLock<BoostMutex> lock(listMutex);
    return featureList;
}

std::shared_ptr<FeatureListInternal> CameraConnector::GetRuntimeInfoList() {
    ScopedLock<BoostMutex> lock(listMutex);
    return runtimeInfoList;
}

std::shared_ptr<Vireon::ZylStringList> CameraConnector::GetAvailableChunks() {
    ScopedLock<BoostMutex> lock(listMutex);
    return chunkList;
}

std::shared_ptr<Vireon::ZylStringList> CameraConnector::GetAvailableEvents() {
    ScopedLock<BoostMutex> lock(listMutex);
    return eventList;
}

std::shared_ptr<Vireon::ZylStringList> CameraConnector::GetEnabledEvents() {
    ScopedLock<BoostMutex> lock(listMutex);
    return enabledEventList;
}

namespace {

// `mutex` is the lock of `slot`, which the caller holds; named for the thread-safety analysis alone.
template <class List>
std::shared_ptr<List> PublishUnlessReplaced([[maybe_unused]] CameraConnector::BoostMutex& mutex,
                                            std::shared_ptr<List>& slot,
                                            const std::shared_ptr<List>& expected,
                                            std::shared_ptr<List> filled) VIREON_REQUIRES(mutex) {
    if (slot == expected) {
        slot = std::move(filled);
    }
    return slot;
}

}  // namespace

std::shared_ptr<Vireon::ZylStringList> CameraConnector::PublishAvailableChunks(
    const std::shared_ptr<Vireon::ZylStringList>& expected, std::shared_ptr<Vireon::ZylStringList> filled) {
    ScopedLock<BoostMutex> lock(listMutex);
    return PublishUnlessReplaced(listMutex, chunkList, expected, std::move(filled));
}

std::shared_ptr<Vireon::ZylStringList> CameraConnector::PublishAvailableEvents(
    const std::shared_ptr<Vireon::ZylStringList>& expected, std::shared_ptr<Vireon::ZylStringList> filled) {
    ScopedLock<BoostMutex> lock(listMutex);
    return PublishUnlessReplaced(listMutex, eventList, expected, std::move(filled));
}

void CameraConnector::PublishEnabledEvents(std::shared_ptr<Vireon::ZylStringList> list) {
    ScopedLock<BoostMutex> lock(listMutex);
    enabledEventList.swap(list);
}

void CameraConnector::AddRuntimeInfo(const std::string& category, TARVEX2::INode* module) {
    if (module == nullptr) {
        return;
    }
    TARVEX2::NodeMap* tree = module->GetNodeTree();
    if (tree == nullptr) {
        return;
    }
    auto it = tree->find(category);
    if (it == tree->end()) {
        return;
    }
    TARVEX2::NodeMap* nodes = it->GetNodeList();
    // Copy, extend, publish: readers keep the list they have. Init (plug-and-play thread) and a
    // stream start (application thread) may extend it at once; the later one builds again.
    for (;;) {
        const std::shared_ptr<FeatureListInternal> current = GetRuntimeInfoList();
        auto extended = std::make_shared<FeatureListInternal>(*current);
        extended->Connect(nodes, weak_from_this());
        ScopedLock<BoostMutex> lock(listMutex);
        if (PublishUnlessReplaced(listMutex, runtimeInfoList, current, extended) == extended) {
            return;
        }
    }
}
