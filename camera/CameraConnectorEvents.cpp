// The connector's events: the plug-and-play events and callback of its device id, which follow the
// device that the camera holds, and the device events of its device-event manager.

#include "camera/CameraConnector.h"

#include <exception>
#include <string>

#include "camera/TraceLine.h"
#include "core/DevEventManager.h"
#include "core/EventInternal.h"
#include "core/lifecycle/ProcessEnd.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/PnpEventManager.h"
#include "discovery/TARVEX2Interface.h"
#include "vireon/ZylEventCallback.h"
#include "vireon/ZylException.h"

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
