// The connector's construction, its identity, and its device: connect, disconnect, the watcher's
// offline and online switches, update mode. The functions that take stateMutex stand before those
// that only require it: clang checks the declared lock order in a function only for the locks that
// an earlier function of the same file took itself.

#include "camera/CameraConnector.h"

#include <string>
#include <utility>

#include "camera/PendingGiveBacks.h"
#include "camera/TraceLine.h"
#include "camera/UpdateProgressWrapper.h"
#include "core/BestEffort.h"
#include "core/DevEventManager.h"
#include "core/lifecycle/ProcessEnd.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/CamInfoInternal.h"
#include "discovery/PnpEventManager.h"
#include "discovery/TARVEX2Interface.h"
#include "feature/FeatureListInternal.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ZylException.h"
#include "vireon/ZylStringList.h"

namespace {

std::string Text(const TARVEX2::String& text) { return std::string(text.c_str(), text.size()); }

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

// ---------------------------------------------------------------- connect and disconnect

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

// ---------------------------------------------------------------- offline and online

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

// ---------------------------------------------------------------- update mode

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

// ---------------------------------------------------------------- the device and its set-up

void CameraConnector::AttachDevice(TARVEX2::Device* newDevice) {
    ScopedLock<OwnedMutex> lock(startStopMutex);
    SetDevice(newDevice);
}

void CameraConnector::SetDevice(TARVEX2::Device* newDevice) {
    device = newDevice;
    attachedDevice = newDevice;
    uncancelledStack = nullptr;  // a device opened (again) holds no stack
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
