// The connector's image side: the changes that end polls, polls, handing images' buffers back to
// the stream, and the image-callback thread.

#include "camera/CameraConnector.h"

#include <boost/chrono/duration.hpp>
#include <chrono>
#include <deque>
#include <string>
#include <utility>

#include "camera/BufferConnector.h"
#include "camera/ImageQueueLock.h"
#include "camera/TraceLine.h"
#include "core/lifecycle/ProcessEnd.h"
#include "image/ImageInternal.h"
#include "vireon/ZylException.h"
#include "vireon/ZylImageCallback.h"

namespace {

// The image callback's key in its registry.
constexpr const char* kImageCallback = "";

// Images often follow each other within microseconds: a waiter that watches the queue briefly
// before it sleeps spares the receive thread a wake-up call and itself a sleep per image.
constexpr auto kWatchBeforeSleep = std::chrono::microseconds(20);

template <class Ready>
void WatchBeforeSleep(CameraConnector::BoostMutex& mutex, Ready ready) VIREON_REQUIRES(mutex) {
    mutex.unlock();
    const auto end = std::chrono::steady_clock::now() + kWatchBeforeSleep;
    while (!ready() && std::chrono::steady_clock::now() < end) {
        ImageQueueLock::CpuRelax();
    }
    mutex.lock();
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

// ---------------------------------------------------------------- polls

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
        ConditionLock<BoostMutex> lock(queueMutex, ImageQueueLock::Take);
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
        TakenImage taken = TakeQueuedImage();
        buffer = std::move(taken.buffer);
        index = taken.index;
        count = taken.count;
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

CameraConnector::TakenImage CameraConnector::TakeQueuedImage() {
    TakenImage taken;
    if (heldBuffer) {
        taken.buffer = heldBuffer;  // the connector's hold comes with it
    } else {
        taken.buffer = GetPendingBuffer();
        taken.buffer->Hold();
    }
    // The receive thread counted the images before it queued the buffer.
    taken.index = taken.buffer->imageIndex++;
    taken.count = taken.buffer->imageCount;
    if (taken.index + 1 < taken.count) {
        heldBuffer = taken.buffer;
        // The connector's hold stays with the rest of the images, which another thread may take or
        // give up before this image holds the buffer: the taker holds it till then.
        taken.buffer->Hold();
    } else if (heldBuffer == taken.buffer) {
        heldBuffer.reset();
    }
    return taken;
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
            ConditionLock<BoostMutex> lock(queueMutex, ImageQueueLock::Take);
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
            TakenImage taken = TakeQueuedImage();
            buffer = std::move(taken.buffer);
            index = taken.index;
            count = taken.count;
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
