// The camera connector's user buffers: adding, revoking, the mode switch and announcing them
// to the stream in place of internal buffers.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "camera/BufferBaseInternal.h"
#include "camera/BufferBaseShared.h"
#include "camera/BufferConnector.h"
#include "camera/CameraConnector.h"
#include "camera/DataStreamAccess.h"
#include "camera/TraceLine.h"
#include "core/lifecycle/ProcessEnd.h"
#include "core/lifecycle/Waits.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ZylException.h"

namespace {

constexpr const char* kAddMethod = "CameraConnector::AddUserBuffer";
constexpr const char* kRevokeMethod = "CameraConnector::RevokeUserBuffer";

// A stream buffer over the memory that a user buffer describes.
std::shared_ptr<BufferConnector> MakeUserBufferConnector(const std::shared_ptr<BufferBaseShared>& state,
                                                         std::uint64_t payloadSize,
                                                         std::uint32_t segmentCount) {
    const BufferBaseShared::SegmentTable segments = state->Segments();
    if (state->IsSingleMemory() || segmentCount == 1 || segments.empty()) {
        auto first = segments.find(0);
        if (first == segments.end()) {
            return std::make_shared<BufferConnector>(payloadSize, nullptr);
        }
        // Never declare more than the block holds: a segment block fits its segment, which
        // may be smaller than the payload.
        return std::make_shared<BufferConnector>(std::min(payloadSize, first->second.size),
                                                 first->second.memory);
    }
    return std::make_shared<BufferConnector>(state);
}

}  // namespace

void CameraConnector::SetUserBufferMode(bool enable) {
    bool changed = false;
    {
        ScopedLock<OwnedMutex> lock(bufferMutex);
        VIREON_TRACE(2, Label(), "CameraConnector::SetUserBufferMode", this,
                     std::string("User buffer mode: ") + TraceBool(enable));
        if (userBufferMode != enable) {
            userBufferMode = enable;
            changed = true;
        }
    }
    if (changed) {
        StopStreaming(false);
        StartStreaming(false);
    }
}

bool CameraConnector::GetUserBufferMode() {
    ScopedLock<OwnedMutex> lock(bufferMutex);
    return userBufferMode;
}

void CameraConnector::AddUserBuffer(Vireon::BufferBase* buffer) {
    if (buffer == nullptr) {
        RaiseTraced<Vireon::InvalidArgumentException>("nullptr as user buffer is prohibited", Label(),
                                                      kAddMethod, this);
    }
    const std::shared_ptr<BufferBaseShared>& state = BufferBaseInternal::StateOf(*buffer);
    bool restart = false;
    {
        // Every change of the registrations holds startStopMutex, so a revoke that has to
        // stop acquisition sees the registrations unchanged throughout.
        ScopedLock<OwnedMutex> startStop(startStopMutex);
        ScopedLock<OwnedMutex> lock(bufferMutex);
        if (userBuffers.count(buffer) != 0) {
            return;
        }
        const BufferBaseShared::SegmentTable segments = state->Segments();
        const bool elsewhere = state->IsLinkedToOtherCamera(this);
        auto refuse = [&](const char* traceText, const char* message) {
            VIREON_TRACE(4, Label(), kAddMethod, this, TracePointer(buffer) + traceText);
            throw Vireon::InvalidArgumentException(message);
        };
        std::unordered_set<const void*> ownMemory;
        for (const auto& entry : segments) {
            const BufferBaseShared::Block& block = entry.second;
            if (block.memory == nullptr || block.size == 0) {
                refuse(" have invalid size or memory address", "invalid size or memory address for buffer");
            }
            if (userMemory.count(block.memory) != 0 || !ownMemory.insert(block.memory).second) {
                refuse(" memory address is added with another buffer", "memory address allways added");
            }
            if (elsewhere) {
                refuse(" is added to other cam object", "buffer is added to other cam object");
            }
        }
        // A state without memory is checked too: relinking it would take it from a camera
        // that still streams into it.
        if (elsewhere) {
            refuse(" is added to other cam object", "buffer is added to other cam object");
        }
        state->LinkCamera(shared_from_this());
        userBuffers.emplace(buffer, state);
        for (const auto& entry : segments) {
            userMemory.insert(entry.second.memory);
            VIREON_TRACE(2, Label(), kAddMethod, this,
                         "use memory buffer: " + TracePointer(entry.second.memory) +
                             " size: " + std::to_string(entry.second.size));
        }
        restart = userBufferMode && (acquisitionRunning || (!stoppedByUser && bufferMap.empty()));
    }
    if (restart) {
        StopStreaming(false);
        StartStreaming(false);
    }
}

void CameraConnector::RevokeUserBuffer(Vireon::BufferBase* buffer) {
    if (buffer == nullptr) {
        return;
    }
    std::shared_ptr<BufferBaseShared> state;
    {
        ScopedLock<OwnedMutex> lock(bufferMutex);
        auto it = userBuffers.find(buffer);
        if (it != userBuffers.end()) {
            state = it->second;
        }
    }
    if (!state) {
        VIREON_TRACE(3, Label(), kRevokeMethod, this, "user buffer: " + TracePointer(buffer) + " not added");
        // Another revoke may have taken it out and still be under way, or the callback that
        // delivers its image (from inside): this revoke too returns only once that delivery is over.
        state = BufferBaseInternal::StateOf(*buffer);
    }
    RevokeRegistrations({buffer}, state);
}

void CameraConnector::RevokeUserBufferState(const std::shared_ptr<BufferBaseShared>& state) {
    std::vector<Vireon::BufferBase*> keys;
    {
        ScopedLock<OwnedMutex> lock(bufferMutex);
        for (const auto& entry : userBuffers) {
            if (entry.second == state) {
                keys.push_back(entry.first);
            }
        }
    }
    if (!keys.empty()) {
        RevokeRegistrations(keys, state);
    } else {
        // Another revoke took them out first and may still be under way.
        AwaitDeliveriesOf(state);
    }
}

void CameraConnector::AwaitDeliveriesOf(const std::shared_ptr<BufferBaseShared>& state) {
    {
        // A revoke under way holds it until the stream no longer fills the memory and the queue has
        // let go of it, also after it unlinked the state (when another revoke finds it not added).
        ScopedLock<OwnedMutex> barrier(startStopMutex);  // lock unseen: no field, waits out a revoke under way
    }
    // Inside the callback that delivery is the running call: it ends once the call returns.
    if (!OnCallbackThread()) {
        AwaitDeliveryEnd(state);
    }
}

void CameraConnector::RevokeRegistrations(const std::vector<Vireon::BufferBase*>& keys,
                                          const std::shared_ptr<BufferBaseShared>& state) {
    TakeOutRegistrations(keys, state);
    // Whoever took the buffer out (this revoke, another one still under way, the callback itself),
    // the delivery of an image of it that began before is over when a revoke returns. Without
    // startStopMutex: the running call may stop or start acquisition.
    AwaitDeliveriesOf(state);
}

void CameraConnector::TakeOutRegistrations(const std::vector<Vireon::BufferBase*>& keys,
                                           const std::shared_ptr<BufferBaseShared>& state) {
    // Also when this revoke finds nothing registered: a revoke that took the buffer out first is
    // through with the stream and the queue once this lock is had.
    ScopedLock<OwnedMutex> startStop(startStopMutex);
    BufferPtr streamBuffer = state->CurrentBufferConnector();
    bool announced;
    {
        ScopedLock<OwnedMutex> lock(bufferMutex);
        // Another thread may have revoked them between the lookup and startStopMutex.
        bool registered = false;
        for (Vireon::BufferBase* key : keys) {
            auto it = userBuffers.find(key);
            registered = registered || (it != userBuffers.end() && it->second == state);
        }
        if (!registered) {
            return;
        }
        announced =
            streamBuffer && streamBuffer->buffer != nullptr && bufferMap.count(streamBuffer->buffer) != 0;
    }
    // The receive thread reads the buffer table without a lock: it must end before the
    // table changes. Stopping joins it; it takes no buffer lock.
    bool stopped = false;
    if (announced && receiveThread.Started()) {
        stopped = StopAcquisition();
    }
    {
        ScopedLock<OwnedMutex> lock(bufferMutex);
        state->UnlinkCamera(this);
        if (announced) {
            {
                // First: an image let go meanwhile no longer hands it back to the stream.
                ScopedLock<BufferConnector::Mutex> bufferLock(streamBuffer->holdMutex);
                streamBuffer->active = false;
            }
            try {
                TARVEX2::Device* const device = AcquisitionDevice();
                TARVEX2::DataStream* dataStream = device != nullptr ? FirstDataStream(device) : nullptr;
                if (dataStream != nullptr) {
                    TARVEX2::BufferList* list = dataStream->GetBufferList();
                    list->DiscardAllBuffers();
                    // Returns once the stream no longer fills it: no write into the memory follows.
                    list->RevokeBuffer(streamBuffer->buffer);
                }
            } catch (const TARVEX2::Exceptions::IException& e) {
                VIREON_TRACE(3, Label(), kRevokeMethod, this, e.GetDescription().str());
            }
            if (!receiveThread.Started()) {
                AssertReceiveStopped();
                bufferMap.erase(streamBuffer->buffer);
            }
        }
        for (const auto& entry : state->Segments()) {
            userMemory.erase(entry.second.memory);
            VIREON_TRACE(2, Label(), kRevokeMethod, this,
                         "revoke memory buffer: " + TracePointer(entry.second.memory));
        }
        for (Vireon::BufferBase* key : keys) {
            auto it = userBuffers.find(key);
            if (it != userBuffers.end() && it->second == state) {
                userBuffers.erase(it);
            }
        }
    }
    // Images not handed out yet would read memory the application may free now: also the rest of a
    // multi-image buffer that polling or the image-callback thread began.
    bool wasHeld = false;
    if (streamBuffer) {
        ScopedLock<BoostMutex> lock(queueMutex);
        pendingBuffers.erase(std::remove(pendingBuffers.begin(), pendingBuffers.end(), streamBuffer),
                             pendingBuffers.end());
        if (heldBuffer == streamBuffer) {
            heldBuffer.reset();
            wasHeld = true;
        }
    }
    if (wasHeld) {
        streamBuffer->Unhold();
    }
    if (stopped && stopCount == 0) {
        StartAcquisition();
    }
}

void CameraConnector::AwaitDeliveryEnd(const std::shared_ptr<BufferBaseShared>& state) {
    ConditionLock<BoostMutex> lock(queueMutex);
    // Deliveries begun from here on are of images taken after the buffer left the queue: none of it.
    const std::uint64_t bound = deliveries;
    // The application's running call, as a disable waits for it.
    Waits::Until(
        Waits::Kind::CallbackReturn, queueMutex, lock.native(), deliveryEnded, ProcessEnd::Deadline(),
        [&]() VIREON_REQUIRES(queueMutex) {
            return !deliveredBuffer || deliveredBuffer->userState != state || deliveredSerial > bound;
        },
        [this] { return std::vector<Waits::Thread>{callbackThread.Id()}; });
}

void CameraConnector::AddUserBuffersToStream(TARVEX2::DataStream* dataStream, std::uint64_t payloadSize) {
    const std::uint32_t segmentCount = dataStream->GetSegmentCount();
    std::vector<std::uint64_t> sizes(static_cast<std::size_t>(segmentCount) + 1, 0);
    sizes.back() = payloadSize;
    TARVEX2::SegmentInfo info;
    TARVEX2::BufferList* list = dataStream->GetBufferList();
    std::unordered_set<const BufferBaseShared*> announcedStates;
    std::uint64_t tooSmall = 0;
    for (const auto& entry : userBuffers) {
        const std::shared_ptr<BufferBaseShared>& state = entry.second;
        // Copies of one buffer added under several addresses share one stream buffer.
        if (!announcedStates.insert(state.get()).second) {
            continue;
        }
        if (!state->FitsStream(dataStream, sizes, &info)) {
            ++tooSmall;
            continue;
        }
        BufferPtr buffer = state->CurrentBufferConnector();
        if (!buffer) {
            buffer = MakeUserBufferConnector(state, payloadSize, segmentCount);
            buffer->userState = state;
            state->SetBufferConnector(buffer);
        }
        if (buffer->buffer == nullptr) {
            continue;
        }
        bufferMap.emplace(buffer->buffer, buffer);
        list->Add(buffer->buffer);
        {
            ScopedLock<BufferConnector::Mutex> lock(buffer->holdMutex);
            buffer->active = true;
        }
        QueueBuffer(buffer);
    }
    if (tooSmall != 0) {
        VIREON_TRACE(3, Label(), "CameraConnector::AddUserBuffersToStream", this,
                     std::to_string(tooSmall) + " buffers are currently to small for use.");
    }
}
