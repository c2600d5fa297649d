#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/ZylEventManager.h"
#include "core/lifecycle/OwnedMutex.h"

namespace TARVEX2 {
class Interface;
namespace Events {
class PnPEvent;
}
}  // namespace TARVEX2

class SwitchedConnector;

// The plug-and-play watcher of the device loader: polls the watched interfaces on a thread of
// its own, switches the affected camera offline or online, and queues "DeviceAdded",
// "DeviceRemoved" or "DeviceInAccessible" under the device id (and so to every repeater).
//
// It refers to cameras weakly and switches them only after releasing its camera-map lock,
// because a camera calls AddCamera/RemoveCamera while holding its own state lock.
//
// The consumer library keeps one plug-and-play registration per interface, whoever made it, and an
// unregister ends it. So a watcher registers an interface only while no older watcher is still
// unregistering it (`interfacesFree`, which the holder of the loaders answers): until then it holds
// the interface, its poll thread registers it as soon as that is over, and trace lines say that
// the interface and the cameras filed meanwhile are not watched.
class PnpEventManager : public ZylEventManager {
public:
    static constexpr std::uint64_t kDeviceAddedId = 0x10000ADD;
    static constexpr std::uint64_t kDeviceRemovedId = 0x100000FF;
    static constexpr std::uint64_t kDeviceInAccessibleId = 0x1ACE5B7E;

    // `interfacesFree` is asked under the interface lock and must take no lock of the library;
    // empty: free at all times.
    explicit PnpEventManager(std::function<bool()> interfacesFree = nullptr);
    ~PnpEventManager() override;

    // Files a camera under its device id, with or without its device attached, in place of the
    // camera filed there before; drops the queued events of that id.
    virtual void AddCamera(const std::shared_ptr<SwitchedConnector>& connector);
    // Takes out this camera's own filing only: a camera filed under the same id since (the
    // device's next owner, while this one ends) stays.
    virtual void RemoveCamera(const SwitchedConnector& camera);
    // Registers an interface for plug-and-play events once, or holds it while the interfaces are not
    // free (see above); starts the poll thread with the first. Registers nothing once the
    // interfaces were dropped.
    virtual void AddInterface(TARVEX2::Interface* iface);
    // Unregisters every interface and stops the poll thread, for good.
    virtual void DropInterfaces();
    // Switches the camera of the event's device; false when that failed.
    virtual bool UpdateDeviceState(TARVEX2::Events::PnPEvent& event);
    // Hands the event to the repeaters, and queues it under the device id only while `switched`
    // (the camera filed when the switch began, possibly none) is still the filed one.
    virtual void AddDeviceEvent(TARVEX2::Events::PnPEvent& event, bool ok,
                                const std::weak_ptr<SwitchedConnector>& switched);
    // The camera filed under the device id; empty when none is.
    std::weak_ptr<SwitchedConnector> RegisteredCamera(const std::string& deviceId);
    // Body of the poll thread.
    virtual void CheckInterfaces();
    // Without the lock (an atomic).
    virtual bool IsStopRequested();
    virtual void SetStop(int value);
    virtual void StartThread();
    virtual void StopThread();
    virtual void DisableInterfaces();

    // Whether the calling thread is this watcher's poll thread.
    bool IsPollThread() const;
    // Every filed camera that still lives.
    std::vector<std::shared_ptr<SwitchedConnector>> FiledCameras();

private:
    std::weak_ptr<SwitchedConnector> FiledCamera(const std::string& deviceId) const
        VIREON_REQUIRES(cameraMapMutex);
    // On the poll thread: registers the held interfaces once they are free.
    void RegisterHeldInterfaces() VIREON_REQUIRES(interfaceMutex);
    // The destructor's part under the interface lock.
    void ForgetInterfaces();
    // Reads interfacesHeld without the interface lock.
    bool InterfacesHeld() const;

    // A camera filed under a device id, with the identity that its removal is matched against:
    // the weak reference of a connector being destroyed no longer locks.
    struct Filing {
        std::weak_ptr<SwitchedConnector> camera;
        const SwitchedConnector* owner = nullptr;
    };
    std::unordered_map<std::string, Filing> cameraMap VIREON_GUARDED_BY(cameraMapMutex);
    std::set<TARVEX2::Interface*> watchedInterfaces VIREON_GUARDED_BY(interfaceMutex);
    // Interfaces waiting to be registered until they are free.
    std::set<TARVEX2::Interface*> heldInterfaces VIREON_GUARDED_BY(interfaceMutex);
    // heldInterfaces is not empty; read without the interface lock by AddCamera, which a camera
    // calls under its own state lock (the poll thread takes that lock under the interface lock).
    std::atomic<bool> interfacesHeld VIREON_GUARDED_BY(interfaceMutex){false};
    const std::function<bool()> interfacesFree;
    // Set by DropInterfaces: a rescan that runs later (during the process's end) registers nothing.
    std::atomic<bool> interfacesDropped{false};
    // Written under pauseMutex, so that the poll thread's pause sees it; read anywhere (IsStopRequested).
    std::atomic<int> stopFlag VIREON_GUARDED_BY(pauseMutex){0};
    OwnedThread pollThread;
    // Taken inside interfaceMutex (the poll thread's switches), and before the manager's own
    // mutex (AddDeviceEvent).
    Mutex cameraMapMutex VIREON_ACQUIRED_AFTER(interfaceMutex) VIREON_ACQUIRED_BEFORE(eventsMutex);
    // Held by the poll thread across its switches; recursive so that the end of the library, which
    // may run on that thread (an exit from one of its callbacks), can still unregister the interfaces
    // there; a step of the end on a thread of its own gives up at once on that hold.
    OwnedRecursiveMutex interfaceMutex;
    // Lets StopThread cut the poll thread's pause short: orders the writes of stopFlag with the pause.
    Mutex pauseMutex;
    std::condition_variable pauseCondition;
};
