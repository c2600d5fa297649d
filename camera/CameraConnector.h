#pragma once

// The per-camera connector behind every copy of one camera object: the attached device,
// counted acquisition control, stream buffers, the image queue, the receive and
// image-callback threads, events and the camera's lists; docs/camera.md names the files of each job.
//
// Other subsystems read `Label()`, `DeviceId()`, `device`, `synchronFeatureMode` and
// `adjustFeatureValueMode`, call the counted StopStreaming/StartStreaming (pass
// byUser = false), GetFeatureList, and GoOnline/GoOffline (plug-and-play thread).
// Always create it with Make: it hands out shared and weak references to itself, and its
// last reference may go on a thread where it must not end (see Make).

#include <array>
#include <atomic>
#include <boost/chrono/duration.hpp>
#include <boost/chrono/system_clocks.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "camera/PnPCallbackSlot.h"
#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/lifecycle/CallbackRegistry.h"
#include "core/lifecycle/OwnedMutex.h"
#include "core/lifecycle/OwnedThread.h"
#include "discovery/SwitchedConnector.h"

namespace TARVEX2 {
class Device;
class Interface;
class DataStream;
class Buffer;
class NodeMap;
class INode;
class GenericFirmwareUpdate;
}  // namespace TARVEX2

namespace Vireon {
class BufferBase;
class ZylEventCallback;
class ZylImageCallback;
class ZylStringList;
class Image;
}  // namespace Vireon

class BufferConnector;
class BufferBaseShared;
class CTarvex2Loader;
class CamInfoInternal;
class DevEventManager;
class EventInternal;
class FeatureListInternal;
class ImageInternal;
class PnpEventManager;
class UpdateProgressWrapper;

class CameraConnector : public std::enable_shared_from_this<CameraConnector>, public SwitchedConnector {
public:
    using BufferPtr = std::shared_ptr<BufferConnector>;
    // A boost mutex, for boost's condition variables.
    using BoostMutex = BasicMutex<boost::mutex, boost::unique_lock<boost::mutex>>;

    // A connector whose last reference goes on one of the library's own threads (but for its own
    // image-callback and receive threads, which it lets go) ends on a thread of its own
    // (TeardownThreads): its ending joins threads that may be waiting for that thread. The ending's
    // parts live in camera/CameraConnectorTeardown.cpp.
    static std::shared_ptr<CameraConnector> Make();

    CameraConnector();
    CameraConnector(const CameraConnector&) = delete;
    CameraConnector& operator=(const CameraConnector&) = delete;

    virtual ~CameraConnector();

    // Counted acquisition control. byUser is true only for the application's own calls.
    virtual void StartStreaming(bool byUser);
    virtual void StopStreaming(bool byUser);

    // Contiguous driver memory: none on this platform.
    virtual std::uint64_t GetCmaFreeMemory();
    virtual std::uint32_t GetCmaFd(std::uint64_t payloadSize) VIREON_REQUIRES(startStopMutex, bufferMutex);

    // These change bufferMap: the receive thread must not run (receiveStopped).
    virtual void AddBuffersToStream(TARVEX2::DataStream* stream) VIREON_REQUIRES(startStopMutex, receiveStopped);
    virtual void AddInternalBuffersToStream(TARVEX2::DataStream* stream, std::uint64_t payloadSize)
        VIREON_REQUIRES(startStopMutex, bufferMutex, receiveStopped);
    virtual void AddUserBuffersToStream(TARVEX2::DataStream* stream, std::uint64_t payloadSize)
        VIREON_REQUIRES(bufferMutex, receiveStopped);
    // Hands a buffer to the stream when no image holds it.
    virtual void QueueBuffer(BufferPtr& buffer);
    // Body of the receive thread. It counts a buffer's images before it queues the buffer, so
    // that no call into the consumer library runs under queueMutex.
    virtual void ReceiveBuffer(TARVEX2::DataStream* stream);
    // Waits for the state lock and the buffer lock only until `deadline`, the end of the asking
    // poll's timeout: a camera-file transfer, a connect or an update-mode switch may hold the one for
    // seconds, a restart or a revoke the other across calls into the stream. False when a lock
    // could not be had by then, and for a buffer whose own lock is taken (it is on its way).
    virtual bool IsOutOfBuffers(std::chrono::steady_clock::time_point deadline);

    // Connection lifecycle.
    virtual void Init() VIREON_REQUIRES(stateMutex);
    virtual void Deinit() VIREON_REQUIRES(stateMutex);
    void GoOnline() override;
    void GoOffline() override;
    virtual void Connect(TARVEX2::Device* device);
    virtual void Disconnect();
    virtual void EnableGenDC(TARVEX2::NodeMap* remoteNodeMap);
    // False when the camera was in update mode already.
    virtual bool EnableUpdateMode();
    // Leaves update mode and opens the device afresh; on a connected camera that is offline it
    // only opens the device again, as a retry of a leave whose re-open failed. Raises
    // NoAccessException when the device is plugged but does not open ("Device could not be opened
    // again!") or, in a retry, when it is away ("Device is offline!"): the camera is offline and out
    // of update mode, and a retry or the device's replug brings it back. Leaving update mode with the
    // device away raises nothing: the camera comes back at the replug.
    virtual void DisableUpdateMode();

    // Plug-and-play events of this camera's device id.
    virtual std::shared_ptr<EventInternal> GetPnPEvent(std::uint32_t timeout);
    virtual void ClearPnPEvents();
    virtual void EnablePnPEventCallback(Vireon::ZylEventCallback* callback);
    virtual void DisablePnPEventCallback();

    // Device events.
    virtual std::shared_ptr<EventInternal> GetEvent(const std::string& name, std::uint32_t timeout);
    virtual void ClearEvents(const std::string& name);
    virtual void EnableEventCallback(Vireon::ZylEventCallback* callback, const std::string& name);
    virtual void DisableEventCallback(const std::string& name);

    // User buffers (camera/UserBuffers.cpp).
    virtual void SetUserBufferMode(bool enable);
    virtual bool GetUserBufferMode();
    virtual void AddUserBuffer(Vireon::BufferBase* buffer);
    virtual void RevokeUserBuffer(Vireon::BufferBase* buffer);

    // Image queue and image callback. Buffers taken out of the queue go back to the stream after
    // queueMutex is released.
    virtual void ClearImages();
    void SetImageBufferCycleCount(std::uint64_t count);
    virtual void EnableImageCallback(const Vireon::ZylImageCallback& callback);
    virtual void DisableImageCallback();
    virtual void ReceiveImages();
    virtual bool HasPendingBuffer() VIREON_REQUIRES(queueMutex);
    virtual BufferPtr GetPendingBuffer() VIREON_REQUIRES(queueMutex);
    // The next queued image, for a poll or the callback thread alike. The taker holds the buffer
    // until it binds the image and lets its hold go; the rest of a multi-image buffer stays queued.
    struct TakenImage {
        BufferPtr buffer;
        std::uint32_t index = 0;
        std::uint32_t count = 0;
    };
    TakenImage TakeQueuedImage() VIREON_REQUIRES(queueMutex);
    // Calls the claimed callback with the image; what it raises is traced.
    virtual void DistributeImage(const Vireon::Image& image, Vireon::ZylImageCallback& callback);

    // Ends the image-callback and receive threads and waits for them, except for the calling
    // thread, which lets itself go; false when a wait gave up (core/lifecycle/Waits.h) and a
    // thread was let go.
    bool StopThreads();

    // The last application object let go (camera object, camera file, updater): the image, the
    // device-event and the plug-and-play callbacks are disabled as their disables do (a running call
    // is waited for, unless this is that call's thread), so that none is called again. Never raises.
    void EndApplicationUse();

    // Model(serial) and device id of the attached (or last attached) device; copies, since a
    // connect to another device replaces them while other threads read.
    std::string Label() const override;
    std::string DeviceId() const override;
    std::shared_ptr<SwitchedConnector> Alive() override;
    void SetIdentity(std::string newDeviceId, std::string newLabel);

    // At process exit, while the consumer library still stands, as one step of the end
    // (core/lifecycle/ProcessEnd.h): stops its threads (letting go of the calling thread instead of joining
    // it), leaves update mode without reopening the device, disconnects and ends its device-event
    // thread. Afterwards nothing of the connector calls into the consumer library, and its
    // destruction only frees memory. False when a lock or a wait of the step gave up (a call that
    // held the connector past the end's deadline, a lock of the exiting thread itself, a thread that
    // waits for the exiting thread): the connector is then left as it is, device and all.
    bool EndForProcess() override;
    // Set once EndForProcess has ended the connector.
    std::atomic<bool> endedForProcess{false};

    // The connector whose image-callback or receive thread the calling thread is, if any: its
    // destruction joins this thread before it gives its device back (or runs on this thread).
    static const CameraConnector* JoinedThreadOwner();

    virtual void SetEventQueueSize(const std::string& name, std::uint32_t size);
    virtual void LogFeature(const std::string& name);

    // Lists; each getter hands out the current shared list. A published list is complete and
    // never changes afterwards: the connector replaces lists, it never fills one in place.
    virtual std::shared_ptr<FeatureListInternal> GetFeatureList();
    virtual std::shared_ptr<FeatureListInternal> GetRuntimeInfoList();
    virtual std::shared_ptr<Vireon::ZylStringList> GetAvailableChunks();
    virtual std::shared_ptr<Vireon::ZylStringList> GetAvailableEvents();
    virtual std::shared_ptr<Vireon::ZylStringList> GetEnabledEvents();

    // Uncounted start and stop; only StartStreaming/StopStreaming call them.
    virtual bool StartAcquisition() VIREON_REQUIRES(startStopMutex);
    virtual bool StopAcquisition() VIREON_REQUIRES(startStopMutex);
    virtual void AddRuntimeInfo(const std::string& category, TARVEX2::INode* module);

    // ---- fields ----
    // The buffer table and counts. A restart or a revoke holds it across calls into the stream: a
    // poll takes it only within its timeout (IsOutOfBuffers).
    OwnedMutex bufferMutex VIREON_ACQUIRED_AFTER(startStopMutex);
    std::uint64_t imageBufferCount VIREON_GUARDED_BY(bufferMutex) = 10;
    // Read by the receive thread without the lock (ReceivedBuffer): changed only by functions that
    // require receiveStopped as well, or after AssertReceiveStopped.
    std::unordered_map<TARVEX2::Buffer*, BufferPtr> bufferMap VIREON_GUARDED_BY(bufferMutex);
    // Stands for "the receive thread does not run", which every change of bufferMap needs. No lock:
    // a caller shows it with AssertReceiveStopped, under startStopMutex, once it found the thread
    // stopped (checked in debug builds).
    class VIREON_CAPABILITY("stopped receive thread") ReceiveStopped {};
    ReceiveStopped receiveStopped;
    void AssertReceiveStopped() const VIREON_REQUIRES(startStopMutex) VIREON_ASSERT_CAPABILITY(receiveStopped);
    std::unordered_map<Vireon::BufferBase*, std::shared_ptr<BufferBaseShared>> userBuffers
        VIREON_GUARDED_BY(bufferMutex);
    std::unordered_set<const void*> userMemory VIREON_GUARDED_BY(bufferMutex);
    bool userBufferMode VIREON_GUARDED_BY(bufferMutex) = false;

    // Counted acquisition control: the stop count, starting and stopping acquisition and the
    // receive thread.
    OwnedMutex startStopMutex VIREON_ACQUIRED_AFTER(stateMutex);
    bool stoppedByUser VIREON_GUARDED_BY(startStopMutex) = false;
    std::uint32_t stopCount VIREON_GUARDED_BY(startStopMutex) = 0;
    // The last start of acquisition failed (a start with no buffers to stream into did not).
    bool startFailed VIREON_GUARDED_BY(startStopMutex) = false;
    std::atomic<bool> acquisitionRunning{false};
    // The stream of the running acquisition.
    TARVEX2::DataStream* stream VIREON_GUARDED_BY(startStopMutex) = nullptr;
    // Started, ended and asked whether it runs under startStopMutex.
    OwnedThread receiveThread VIREON_GUARDED_BY(startStopMutex){this};
    // Ends the receive thread also while its stream still grabs (a stop whose stream refused).
    std::atomic<bool> stopReceiving{false};

    // The image queue (and the buffers' image indices). Never held across a call into the consumer
    // library: polls take it without a deadline.
    BoostMutex queueMutex VIREON_ACQUIRED_AFTER(startStopMutex, callbackControlMutex);
    std::uint64_t imageBufferCycleCount VIREON_GUARDED_BY(queueMutex) = 1;
    std::deque<BufferPtr> pendingBuffers VIREON_GUARDED_BY(queueMutex);
    // Counts buffers put into pendingBuffers; waiters watch it without the lock.
    std::atomic<std::uint64_t> queuedImages{0};
    BufferPtr heldBuffer VIREON_GUARDED_BY(queueMutex);
    // The buffer of the image that the image-callback thread delivers, from the moment it took the
    // image to the call's return, and that delivery's number (deliveries counts them): a revoke
    // waits for the delivery of its buffer's image (deliveryEnded).
    BufferPtr deliveredBuffer VIREON_GUARDED_BY(queueMutex);
    std::uint64_t deliveredSerial VIREON_GUARDED_BY(queueMutex) = 0;
    std::uint64_t deliveries VIREON_GUARDED_BY(queueMutex) = 0;
    std::condition_variable_any deliveryEnded;
    boost::condition_variable pollCondition;
    boost::condition_variable callbackCondition;
    // Under the lock, so that a thread between its look at the queue and its sleep gets the notify.
    void WakePolls() VIREON_REQUIRES(queueMutex) { pollCondition.notify_all(); }
    void WakeCallbackThread() VIREON_REQUIRES(queueMutex) { callbackCondition.notify_all(); }
    // Threads asleep on pollCondition and callbackCondition: the receive thread wakes a condition
    // only when somebody sleeps on it.
    std::uint32_t pollSleepers VIREON_GUARDED_BY(queueMutex) = 0;
    std::uint32_t callbackSleepers VIREON_GUARDED_BY(queueMutex) = 0;
    // Changes that end polls (EndPolls) begun so far, and those under way by kind.
    std::uint64_t pollEndsBegun VIREON_GUARDED_BY(queueMutex) = 0;
    std::array<std::uint32_t, 4> pollEndsUnderWay VIREON_GUARDED_BY(queueMutex){};

    // The application's image callback, the registry's one key (""): the image-callback thread
    // looks it up before each image, and a disable waits for its running call there.
    CallbackRegistry<Vireon::ZylImageCallback> imageCallbacks;
    OwnedThread callbackThread{this};
    std::atomic<bool> stopCallbackThread{false};
    std::atomic<bool> synchronFeatureMode{true};
    std::atomic<bool> adjustFeatureValueMode{true};
    // Set at construction and let go only by the destructor: read without a lock.
    std::shared_ptr<CTarvex2Loader> loader;
    // Owned by this connector alone; shared_ptr only so this header needs no definitions.
    std::shared_ptr<UpdateProgressWrapper> updateProgress;

    // The lifecycle switches (connect, disconnect, offline and online, update mode, camera files):
    // the device and what comes with it. A connect, a camera-file transfer or an update-mode switch
    // holds it across consumer calls for their whole length.
    OwnedMutex stateMutex VIREON_ACQUIRED_AFTER(lifecycleMutex);
    // Changes with startStopMutex held as well (AttachDevice): acquisition reads it under that
    // lock alone (AcquisitionDevice).
    TARVEX2::Device* device VIREON_GUARDED_BY(stateMutex) = nullptr;
    // `device` for readers that must not wait for the connector's locks (a poll binding an image's
    // chunks: a camera-file transfer holds stateMutex for seconds). Changes with it (AttachDevice).
    std::atomic<TARVEX2::Device*> attachedDevice{nullptr};
    // The device whose stacking a failed stack write could not cancel (its writes stay applied and
    // the camera in stacking mode): the next stack write on it cancels that first (FeatureStackWriter).
    // SetDevice forgets it.
    TARVEX2::Device* uncancelledStack VIREON_GUARDED_BY(stateMutex) = nullptr;
    // The device that the firmware updater works on while in update mode (`device` is null
    // then); camera files use it.
    TARVEX2::Device* updateDevice VIREON_GUARDED_BY(stateMutex) = nullptr;
    TARVEX2::Interface* parentInterface VIREON_GUARDED_BY(stateMutex) = nullptr;
    std::uint64_t offlineCount VIREON_GUARDED_BY(stateMutex) = 0;
    std::shared_ptr<TARVEX2::GenericFirmwareUpdate> firmwareUpdate VIREON_GUARDED_BY(stateMutex);
    std::shared_ptr<CamInfoInternal> camInfo VIREON_GUARDED_BY(stateMutex);
    // Read without a lock; written only through SetOnline, SetConnected and SetUpdateMode, which
    // require stateMutex.
    std::atomic<bool> online{true};
    std::atomic<bool> connected{false};
    std::atomic<bool> updateMode{false};
    void SetOnline(bool value) VIREON_REQUIRES(stateMutex) { online = value; }
    void SetConnected(bool value) VIREON_REQUIRES(stateMutex) { connected = value; }
    void SetUpdateMode(bool value) VIREON_REQUIRES(stateMutex) { updateMode = value; }
    // The flags as the last switch left them: no switch is under way while stateMutex is held.
    bool SettledOnline() const VIREON_REQUIRES(stateMutex) { return online; }
    bool SettledConnected() const VIREON_REQUIRES(stateMutex) { return connected; }
    bool SettledUpdateMode() const VIREON_REQUIRES(stateMutex) { return updateMode; }

    // Guards only the list pointers. Taken last and never held while calling out, so any thread
    // may hand a list out, whatever locks it holds.
    mutable BoostMutex listMutex VIREON_ACQUIRED_AFTER(stateMutex, startStopMutex, bufferMutex, queueMutex,
                                                       pnpCallbackMutex);
    std::shared_ptr<FeatureListInternal> featureList VIREON_GUARDED_BY(listMutex);
    std::shared_ptr<Vireon::ZylStringList> chunkList VIREON_GUARDED_BY(listMutex);
    std::shared_ptr<FeatureListInternal> runtimeInfoList VIREON_GUARDED_BY(listMutex);
    std::shared_ptr<Vireon::ZylStringList> eventList VIREON_GUARDED_BY(listMutex);
    std::shared_ptr<Vireon::ZylStringList> enabledEventList VIREON_GUARDED_BY(listMutex);

    // Set at construction and let go only by the destructor.
    std::shared_ptr<DevEventManager> devEventManager;

    // Serialises the application's Connect and Disconnect of all copies. Guards no field: the state
    // that they change is stateMutex's; this one keeps a search and its connect from interleaving
    // with another copy's (camera/CamData.cpp).
    OwnedMutex lifecycleMutex;

    // Application objects that refer to this connector (see PendingGiveBacks).
    std::atomic<std::uint32_t> applicationHolders{0};

    // The device's "PayloadSize" while a device is attached, else 0.
    std::uint64_t CurrentPayloadSize();

    // Publishes a filled chunk or event name list in place of `expected`, unless another thread
    // published one first; returns the list that is current afterwards.
    std::shared_ptr<Vireon::ZylStringList> PublishAvailableChunks(
        const std::shared_ptr<Vireon::ZylStringList>& expected,
        std::shared_ptr<Vireon::ZylStringList> filled);
    std::shared_ptr<Vireon::ZylStringList> PublishAvailableEvents(
        const std::shared_ptr<Vireon::ZylStringList>& expected,
        std::shared_ptr<Vireon::ZylStringList> filled);
    void PublishEnabledEvents(std::shared_ptr<Vireon::ZylStringList> list);

    // The device that camera files reach: the attached one, or the updater's in update mode.
    TARVEX2::Device* FileAccessDevice() const VIREON_REQUIRES(stateMutex);

    // Revokes every registration of this camera that shares `state`, whichever BufferBase
    // made it: afterwards the camera never writes into that memory again.
    void RevokeUserBufferState(const std::shared_ptr<BufferBaseShared>& state);
    // Returns once no delivery of an image on the state's memory to the image callback that began
    // before runs, but for one on the calling thread: what a revoke waits for, whoever took the
    // buffer out first.
    void AwaitDeliveriesOf(const std::shared_ptr<BufferBaseShared>& state);

    // Changes after which no image comes until the application acts: its stop, a disconnect (the
    // process's end's too), a removal of the device, update mode.
    enum class PollEnd : std::uint8_t { Stop, Disconnect, Removal, UpdateMode };
    // Which of the changes that make a poll raise were under way when it ended.
    struct PollEnds {
        bool disconnect = false;
        bool removal = false;
        bool updateMode = false;
    };

    // The one rule for every such change: it wakes the waiting polls as it begins, before any call
    // into the consumer library (a close after a removal may take seconds), and until the change has
    // set the flags that say what it led to, no poll waits. Lives from the change's start to its end.
    class EndPolls {
    public:
        EndPolls(CameraConnector& connector, PollEnd end);
        ~EndPolls();
        EndPolls(const EndPolls&) = delete;
        EndPolls& operator=(const EndPolls&) = delete;

    private:
        CameraConnector& connector;
        const PollEnd end;
    };
    // The guard's work, under queueMutex (in members, where the analysis checks the lock).
    void BeginPollEnd(PollEnd end);
    void FinishPollEnd(PollEnd end);

    // Image polling: waits up to timeout ms for a buffer, takes the held multi-image
    // buffer or the oldest queued one and binds its next image. The image is bound
    // after the queue lock is released, so binding may take the state lock. While an image
    // callback is registered the images are its: a poll takes none and waits out its time-out.
    struct PolledImage {
        bool received = false;
        const void* buffer = nullptr;  // the consumer-library buffer
        std::uint32_t indexAfter = 0;  // the buffer's image index after this image
        // Without an image: a change that ends polls began during the wait or was under way, and
        // which of those that raise were under way then.
        bool ended = false;
        PollEnds underWay;
        // Without an image: an image callback was registered.
        bool callbackRegistered = false;
    };
    PolledImage PollImage(std::uint32_t timeout, Vireon::Image& image);
    // Whether the watcher is switching the camera offline just now: polls raise "Device is offline!".
    bool RemovalUnderWay();

private:
    // Hands buffers taken out of the image queue back to the stream, each under its own lock and
    // unless deactivated since; called without queueMutex.
    static void HandBack(const std::deque<BufferPtr>& taken);
    // Revokes the registrations `keys` (all sharing `state`; none when another revoke took them out
    // first): takes them out under startStopMutex, then waits without it until the image-callback
    // thread no longer delivers an image of the state's memory, unless it runs on that thread.
    void RevokeRegistrations(const std::vector<Vireon::BufferBase*>& keys,
                             const std::shared_ptr<BufferBaseShared>& state);
    // The part under startStopMutex.
    void TakeOutRegistrations(const std::vector<Vireon::BufferBase*>& keys,
                              const std::shared_ptr<BufferBaseShared>& state);
    // Waits until no delivery of an image on the state's memory that began before runs: the
    // callback's running call returned.
    void AwaitDeliveryEnd(const std::shared_ptr<BufferBaseShared>& state);
    void AttachDevice(TARVEX2::Device* newDevice) VIREON_REQUIRES(stateMutex) VIREON_EXCLUDES(startStopMutex);
    // The one write of `device` (and attachedDevice): it requires both of the locks that readers hold.
    void SetDevice(TARVEX2::Device* newDevice) VIREON_REQUIRES(stateMutex, startStopMutex);
    // `device` for acquisition, which holds startStopMutex.
    TARVEX2::Device* AcquisitionDevice() const VIREON_REQUIRES(startStopMutex);
    // The entry of bufferMap for a buffer that the stream filled, or null; for the receive thread.
    const BufferPtr* ReceivedBuffer(TARVEX2::Buffer* filled) const;
    // Leaves update mode whatever fails; returns the refusal of a plugged device that did not open
    // again (empty when the device is back or away).
    std::string DisableUpdateModeLocked() VIREON_REQUIRES(stateMutex);
    // The caller marks the change with EndPolls first.
    void DisconnectLocked() VIREON_REQUIRES(stateMutex);
    // Stream buffers of bufferMap no longer go back to the stream.
    void DeactivateBuffers() VIREON_REQUIRES(bufferMutex);
    // The loader's watcher; raises NoAccessException for a connector made after the library ended.
    PnpEventManager& Watcher();
    // Finds the device again by its id and re-initialises it; false, with no device attached, when
    // that fails.
    bool BringDeviceBack() VIREON_REQUIRES(stateMutex);
    // BringDeviceBack that tells a device that is away from one that is plugged but did not open.
    struct Reopening {
        bool back = false;
        std::string refusal;  // why a plugged device did not open; empty when it is back or away
    };
    Reopening ReopenDevice() VIREON_REQUIRES(stateMutex);
    // Gives the device back to the loader: the one held under DeviceId(), or `reserved` itself.
    void ReleaseDevice(TARVEX2::Device* reserved = nullptr);
    bool OnCallbackThread() const;
    // Takes the callback out and ends its thread (core/lifecycle/OwnedThread.h), whose join waits for a
    // running call with `kind`; false when the wait gave up. Not on the callback thread, or from the
    // destructor.
    bool JoinCallbackThread(Waits::Kind kind) VIREON_REQUIRES(callbackControlMutex);
    // Stops acquisition and ends the receive thread; false when the wait gave up.
    bool StopReceiveThread();
    // The destructor's steps under the connector's locks, in members that the analysis checks.
    void EndCallbackThreadForGood();
    void DisconnectForGood();
    void DeactivateAllBuffers();
    // A trace line of the receive thread, which holds the connector across it: the line's
    // callback may let go of the last camera object. False when the connector ended with the
    // line (on this thread); the thread must then leave without touching it.
    bool TraceFromReceiveThread(int level, const std::string& text);
    void ResetLists();
    void PublishFeatureList(std::shared_ptr<FeatureListInternal> list);

    // Starts and ends of the image-callback thread (see EnableImageCallback).
    OwnedMutex callbackControlMutex;
    std::atomic<bool> callbackJoinRequested{false};

    // Model(serial) and device id. A connect replaces them while other threads read, so they are
    // reachable only as copies taken under the holder's own lock (taken last), by members too.
    class Identity {
    public:
        std::string Label() const {
            ScopedLock<Mutex> lock(identityMutex);
            return label;
        }
        std::string DeviceId() const {
            ScopedLock<Mutex> lock(identityMutex);
            return deviceId;
        }
        void Set(std::string newDeviceId, std::string newLabel) {
            ScopedLock<Mutex> lock(identityMutex);
            deviceId = std::move(newDeviceId);
            label = std::move(newLabel);
        }

    private:
        mutable Mutex identityMutex;
        std::string label VIREON_GUARDED_BY(identityMutex);
        std::string deviceId VIREON_GUARDED_BY(identityMutex);
    };
    Identity identity;

    // The plug-and-play callback follows the device that the camera holds: while the slot holds a
    // callback, the slot is filed with the watcher under that device's id, and under none while the
    // camera holds none.
    // Files the slot as the slot and pnpDevice say, in place of its filing, without waiting for
    // anything; hands out the ticket of the filing it took out.
    CallbackRegistry<Vireon::ZylEventCallback>::Ticket RefilePnPCallback(PnpEventManager& watcher)
        VIREON_REQUIRES(pnpCallbackMutex);
    // Files the callback under the device now held ("" for none). Never raises.
    void FollowDeviceWithPnPCallback(const std::string& heldDevice);
    // Takes the callback out and waits as a disable does (core/lifecycle/CallbackRegistry.h).
    void StopPnPCallback(PnpEventManager& watcher);

    // Leaf but for the watcher's and the slot's locks, which are taken inside it.
    Mutex pnpCallbackMutex VIREON_ACQUIRED_AFTER(stateMutex);
    // The application's plug-and-play callback, until its disable or the last drop; what the watcher
    // delivers to (the slot goes with the connector: see the destructor).
    PnPCallbackSlot pnpSlot;
    // The device that the camera holds, for the callback; "" while it holds none.
    std::string pnpDevice VIREON_GUARDED_BY(pnpCallbackMutex);
    // The device id under which the slot is filed with the watcher now; "" while it is not.
    std::string pnpFiledKey VIREON_GUARDED_BY(pnpCallbackMutex);
};
