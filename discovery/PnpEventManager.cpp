#include "discovery/PnpEventManager.h"

#include <chrono>

#include "core/BestEffort.h"
#include "core/EventInternal.h"
#include "core/ZylEventRepeater.h"
#include "core/lifecycle/ProcessEnd.h"
#include "discovery/DiscoveryTrace.h"
#include "discovery/SwitchedConnector.h"
#include "tarvex2/tarvex2.h"

namespace {

constexpr const char* kUpdateMethod = "PnpEventManager::UpdateDeviceState";

}  // namespace

PnpEventManager::PnpEventManager(std::function<bool()> interfacesFree)
    : interfacesFree(interfacesFree ? std::move(interfacesFree) : [] { return true; }) {}

// Calls members only: the analysis does not check a destructor's body.
PnpEventManager::~PnpEventManager() {
    DisableInterfaces();
    StopThread();
    ForgetInterfaces();
}

void PnpEventManager::ForgetInterfaces() {
    ScopedLock<OwnedRecursiveMutex> lock(interfaceMutex);
    watchedInterfaces.clear();
    heldInterfaces.clear();
}

void PnpEventManager::AddCamera(const std::shared_ptr<SwitchedConnector>& connector) {
    if (!connector) {
        return;
    }
    {
        // Filed and cleared under one lock, so an event of the previous camera that is still being
        // queued either goes with the clear or is not queued for this one (see AddDeviceEvent).
        ScopedLock<Mutex> lock(cameraMapMutex);
        // Filed also while it has no device: a camera that left update mode while its device was
        // away comes back through the device's next arrival.
        const std::string deviceId = connector->DeviceId();
        if (deviceId.empty()) {
            return;
        }
        cameraMap[deviceId] = Filing{connector, connector.get()};
        // Only this camera's stale events go; other cameras' unread events stay.
        ClearEvents(deviceId);
    }
    if (InterfacesHeld()) {
        DiscoveryTrace(4, connector->Label(), "PnpEventManager::AddCamera", this, [] {
            return std::string(
                "Plug-and-play events are not watched until the previous device loader has "
                "unregistered its interfaces: the camera is not switched offline or online until then.");
        });
    }
}

void PnpEventManager::RemoveCamera(const SwitchedConnector& camera) {
    ScopedLock<Mutex> lock(cameraMapMutex);
    std::erase_if(cameraMap, [&camera](const auto& entry) { return entry.second.owner == &camera; });
}

void PnpEventManager::AddInterface(TARVEX2::Interface* iface) {
    ScopedLock<OwnedRecursiveMutex> lock(interfaceMutex);
    if (interfacesDropped || watchedInterfaces.count(iface) != 0 || heldInterfaces.count(iface) != 0) {
        return;
    }
    std::string label = "unknown interface";
    try {
        label = iface->GetID().str();
        const bool free = interfacesFree();
        if (free) {
            iface->RegisterPnPEvent(TARVEX2::Events::EVENTMODE_POLLING);
        }
        if (watchedInterfaces.empty() && heldInterfaces.empty()) {
            StartThread();
        }
        if (free) {
            watchedInterfaces.insert(iface);
            return;
        }
        heldInterfaces.insert(iface);
        interfacesHeld = true;
    } catch (...) {
        DiscoveryTrace(4, label, "PnpEventManager::AddInterface", this,
                       [&] { return "Could not add pnp watcher for interface '" + label + "'."; });
        return;
    }
    DiscoveryTrace(4, label, "PnpEventManager::AddInterface", this, [&] {
        return "Plug-and-play events of interface '" + label +
               "' are not watched until the previous device loader has unregistered it.";
    });
}

void PnpEventManager::RegisterHeldInterfaces() {
    if (heldInterfaces.empty() || interfacesDropped || !interfacesFree()) {
        return;
    }
    for (TARVEX2::Interface* iface : heldInterfaces) {
        std::string label = "unknown interface";
        try {
            label = iface->GetID().str();
            iface->RegisterPnPEvent(TARVEX2::Events::EVENTMODE_POLLING);
            watchedInterfaces.insert(iface);
        } catch (...) {
            DiscoveryTrace(4, label, "PnpEventManager::AddInterface", this,
                           [&] { return "Could not add pnp watcher for interface '" + label + "'."; });
            continue;
        }
        DiscoveryTrace(2, label, "PnpEventManager::AddInterface", this,
                       [&] { return "Plug-and-play events of interface '" + label + "' are watched."; });
    }
    heldInterfaces.clear();
    interfacesHeld = false;
}

void PnpEventManager::DropInterfaces() {
    // Before the unregistering takes the interface lock, so no registration follows it.
    interfacesDropped = true;
    DisableInterfaces();
    StopThread();
    ProcessEnd::Lock(interfaceMutex);
    const ScopedLock<OwnedRecursiveMutex> lock(interfaceMutex, std::adopt_lock);
    watchedInterfaces.clear();
    heldInterfaces.clear();
    interfacesHeld = false;
}

bool PnpEventManager::UpdateDeviceState(TARVEX2::Events::PnPEvent& event) {
    std::string deviceId;
    try {
        deviceId = event.GetId().str();
        std::shared_ptr<SwitchedConnector> connector;
        {
            ScopedLock<Mutex> lock(cameraMapMutex);
            auto found = cameraMap.find(deviceId);
            if (found != cameraMap.end()) {
                connector = found->second.camera.lock();
            }
        }
        // The strong reference keeps the camera alive while it switches; it is dropped without
        // the camera-map lock, since destroying a camera calls RemoveCamera.
        if (connector) {
            if (event.GetPnPType() == 1) {
                connector->GoOnline();
                DiscoveryTrace(2, connector->Label(), kUpdateMethod, this,
                               [] { return std::string("DeviceAdded"); });
            } else {
                DiscoveryTrace(2, connector->Label(), kUpdateMethod, this,
                               [] { return std::string("DeviceRemoved"); });
                connector->GoOffline();
            }
        }
        return true;
    } catch (...) {
        DiscoveryTrace(4, deviceId, kUpdateMethod, this,
                       [&] { return "Could not change connection state of device '" + deviceId + "'."; });
        return false;
    }
}

std::weak_ptr<SwitchedConnector> PnpEventManager::RegisteredCamera(const std::string& deviceId) {
    ScopedLock<Mutex> lock(cameraMapMutex);
    return FiledCamera(deviceId);
}

std::vector<std::shared_ptr<SwitchedConnector>> PnpEventManager::FiledCameras() {
    std::vector<std::shared_ptr<SwitchedConnector>> cameras;
    ScopedLock<Mutex> lock(cameraMapMutex);
    for (const auto& entry : cameraMap) {
        if (std::shared_ptr<SwitchedConnector> camera = entry.second.camera.lock()) {
            cameras.push_back(std::move(camera));
        }
    }
    return cameras;
}

std::weak_ptr<SwitchedConnector> PnpEventManager::FiledCamera(const std::string& deviceId) const {
    const auto found = cameraMap.find(deviceId);
    return found != cameraMap.end() ? found->second.camera : std::weak_ptr<SwitchedConnector>();
}

void PnpEventManager::AddDeviceEvent(TARVEX2::Events::PnPEvent& event, bool ok,
                                     const std::weak_ptr<SwitchedConnector>& switched) {
    const std::string deviceId = event.GetId().str();
    std::shared_ptr<EventInternal> added;
    if (!ok) {
        added = std::make_shared<EventInternal>("DeviceInAccessible", kDeviceInAccessibleId, deviceId);
    } else if (event.GetPnPType() == 1) {
        added = std::make_shared<EventInternal>("DeviceAdded", kDeviceAddedId, deviceId);
    } else {
        added = std::make_shared<EventInternal>("DeviceRemoved", kDeviceRemovedId, deviceId);
    }
    ScopedLock<Mutex> cameras(cameraMapMutex);
    const std::weak_ptr<SwitchedConnector> registered = FiledCamera(deviceId);
    // A camera filed since the switch began has cleared its queue and never saw this change.
    const bool forRegistered = !registered.owner_before(switched) && !switched.owner_before(registered);
    ScopedLock<Mutex> lock(eventsMutex);
    if (forRegistered) {
        QueueEvent(deviceId, added);
    }
    for (ZylEventRepeater* repeater : repeaters) {
        repeater->RepeatEvent(added);
    }
}

void PnpEventManager::CheckInterfaces() {
    TARVEX2::Events::PnPEvent event;
    while (!IsStopRequested()) {
        {
            ConditionLock<Mutex> pause(pauseMutex);
            // Under pauseMutex, which SetStop's write holds: the stop is not missed between look and sleep.
            ConditionWaitFor(pauseMutex, pause, pauseCondition, std::chrono::milliseconds(1),
                             [this] { return IsStopRequested(); });
        }
        ScopedLock<OwnedRecursiveMutex> lock(interfaceMutex);
        RegisterHeldInterfaces();
        for (TARVEX2::Interface* iface : watchedInterfaces) {
            // Each interface on its own: one that fails every time (it went away) must not
            // starve the others of their events. Its pass ends; the next pass asks it again.
            BestEffort([&] {
                if (iface->GetPnPEvent(&event, 0)) {
                    const std::weak_ptr<SwitchedConnector> switched = RegisteredCamera(event.GetId().str());
                    const bool ok = UpdateDeviceState(event);
                    AddDeviceEvent(event, ok, switched);
                }
            });
        }
    }
}

// An atomic read: pauseMutex orders only the writes with the poll thread's pause.
bool PnpEventManager::IsStopRequested() VIREON_NO_THREAD_SAFETY_ANALYSIS { return stopFlag.load() != 0; }

// An atomic read: AddCamera runs under a camera's state lock, which the poll thread takes under the
// interface lock.
bool PnpEventManager::InterfacesHeld() const VIREON_NO_THREAD_SAFETY_ANALYSIS { return interfacesHeld.load(); }

void PnpEventManager::SetStop(int value) {
    {
        ScopedLock<Mutex> pause(pauseMutex);
        stopFlag.store(value);
    }
    pauseCondition.notify_all();
}

void PnpEventManager::StartThread() {
    // Refused once StopThread stopped it for good, or the process's end has begun: the interfaces
    // then go unwatched.
    pollThread.Start([this] { CheckInterfaces(); });
}

void PnpEventManager::StopThread() {
    pollThread.StopForGood();  // the stop request is never taken back
    if (!pollThread.Started()) {
        return;
    }
    SetStop(1);
    // On the poll thread itself (the process ends there) it lets itself go.
    pollThread.End();
}

void PnpEventManager::DisableInterfaces() {
    ProcessEnd::Lock(interfaceMutex);
    const ScopedLock<OwnedRecursiveMutex> lock(interfaceMutex, std::adopt_lock);
    // An interface that went away has no registration left to undo.
    for (TARVEX2::Interface* iface : watchedInterfaces) {
        BestEffort([iface] { iface->UnregisterPnPEvent(); });
    }
}

bool PnpEventManager::IsPollThread() const { return pollThread.IsCurrent(); }
