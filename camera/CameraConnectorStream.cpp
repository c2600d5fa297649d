// The connector's stream side: counted acquisition control, the stream buffers, starting and
// stopping acquisition, and the receive thread that queues the filled buffers. A function that only
// requires a lock stands after one that takes it: clang checks the declared lock order in a function
// only for the locks that an earlier function of the same file took itself.

#include "camera/CameraConnector.h"

#include <cassert>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera/BufferBudget.h"
#include "camera/BufferConnector.h"
#include "camera/DataStreamAccess.h"
#include "camera/ImageQueueLock.h"
#include "camera/TraceLine.h"
#include "core/BestEffort.h"
#include "core/ExceptionText.h"
#include "tarvex2/tarvex2.h"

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

// ---------------------------------------------------------------- stream buffers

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

void CameraConnector::DeactivateBuffers() {
    for (auto& entry : bufferMap) {
        ScopedLock<BufferConnector::Mutex> bufferLock(entry.second->holdMutex);
        entry.second->active = false;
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


// Not checked by the analysis, which knows `device` under stateMutex alone: it changes only in
// SetDevice, which requires startStopMutex too, so that lock alone keeps it.
TARVEX2::Device* CameraConnector::AcquisitionDevice() const VIREON_NO_THREAD_SAFETY_ANALYSIS {
    return device;
}

void CameraConnector::AssertReceiveStopped() const { assert(!receiveThread.Started()); }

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
    // Gives the filled buffer, which brings no image, back to the stream; false when the stream went
    // with the connector while the line was traced.
    const auto dropFilled = [&](const char* why) {
        TARVEX2::Buffer* back = filled;
        filled = nullptr;
        if (TraceActive() && !TraceFromReceiveThread(3, why + TracePointer(back))) {
            return false;
        }
        back->QueueBuffer();
        return true;
    };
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
                if (!dropFilled("Dropped incomplete image. ")) {
                    return;  // the stream went with the connector
                }
                continue;
            }
            const BufferPtr* const known = ReceivedBuffer(filled);
            if (known == nullptr) {
                if (!dropFilled("Dropped unknown image. ")) {
                    return;  // the stream went with the connector
                }
                continue;
            }
            // Counted here, not under the queue lock: a poll waits for that lock.
            std::uint32_t images = 0;
            try {
                images = filled->GetImageCount();
            } catch (const TARVEX2::Exceptions::IException&) {
                if (!dropFilled("Dropped image without image count. ")) {
                    return;  // the stream went with the connector
                }
                continue;
            }
            filled = nullptr;
            bool wakePoller;
            bool wakeCallback;
            {
                ConditionLock<BoostMutex> lock(queueMutex, ImageQueueLock::Take);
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

// Not checked by the analysis: the receive thread reads bufferMap without bufferMutex, which a
// restart or a revoke holds across calls into the stream. Every change of the table requires
// receiveStopped (StartAcquisition runs only without the thread, a revoke erases only then, the
// destructor stops it), so the table stays as it is while the thread runs.
const CameraConnector::BufferPtr* CameraConnector::ReceivedBuffer(TARVEX2::Buffer* filled) const
    VIREON_NO_THREAD_SAFETY_ANALYSIS {
    const auto known = bufferMap.find(filled);
    return known != bufferMap.end() ? &known->second : nullptr;
}
