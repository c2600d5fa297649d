#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/lifecycle/OwnedMutex.h"
#include "vireon/CamInfo.h"

namespace TARVEX2 {
class Device;
class ImageProcessor;
class Interface;
class NodeMap;
class System;
}  // namespace TARVEX2

class DeviceMatcher;
class SwitchedConnector;
class PnpEventManager;
class ZylEventRepeater;

// Picks, between two producers of one transport-layer type, the one to keep.
TARVEX2::System* ChooseProducer(TARVEX2::System* current, TARVEX2::System* candidate);

// The shared device loader: the one place where the library meets the consumer library's
// producers, interfaces and devices. Created and shared out by TARVEX2Interface.
class CTarvex2Loader {
public:
    // A caller's stretch of consumer-library use that the release at process exit waits for (within
    // the end's deadline, and not on the thread that holds it), such as a connect from its search until the
    // device is set up: a device found by the search stays valid meanwhile. Raises NoAccessException "The
    // consumer library is not available: the process is ending." once the library is released. Not nested.
    class Use {
    public:
        explicit Use(CTarvex2Loader& loader);
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        std::shared_lock<OwnedSharedMutex> lock;
    };

    // `interfacesFree` tells its watcher whether interfaces may be registered now
    // (PnpEventManager); free at all times when left empty.
    explicit CTarvex2Loader(std::function<bool()> interfacesFree = nullptr);
    CTarvex2Loader(const CTarvex2Loader&) = delete;
    CTarvex2Loader& operator=(const CTarvex2Loader&) = delete;
    virtual ~CTarvex2Loader();

    // Rescans the producers and interfaces that the identifier names (all of them for an empty
    // one or when it names none). Never raises.
    virtual void UpdateDeviceList(const std::string& identifier);
    // A camera's connect: the rescan and then ConnectMatchingDevice, with no other rescan in
    // between, since each rescan empties the known set first and may narrow it. Null once the
    // consumer library is released.
    virtual TARVEX2::Device* RescanAndConnect(const std::string& identifier, const SwitchedConnector* holder);
    // The camera list's refresh: a full rescan and then GetCamInfoList, with no other rescan in
    // between, for the same reason. Raises NoAccessException once the consumer library is released.
    // `complete` is false when a consumer call that lists the producers, interfaces or devices
    // failed: the list may then lack cameras that are there. A producer or an interface that cannot
    // be opened is left out and does not count.
    virtual std::vector<Vireon::CamInfo> RescanAndList(bool& complete);
    // Gives a device id free while `holder` holds it; the device itself stays as it is. A hold of
    // another connector (the device's next owner, while this one ends) stays.
    virtual void DisconnectDevice(const std::string& deviceId, const SwitchedConnector* holder);
    // The same for the device that RescanAndConnect handed to `holder`, without asking it for its id.
    // Never raises.
    virtual void DisconnectDevice(const TARVEX2::Device* device, const SwitchedConnector* holder);
    // Closes every known device that no camera uses.
    virtual void CloseUnusedDevices();
    // May be empty when the processor could not be created, and after ReleaseConsumerLibrary.
    virtual std::shared_ptr<TARVEX2::ImageProcessor> GetImageProcessor();
    // Held while a caller walks the processor's selector nodes, which every image shares.
    std::mutex& GetImageProcessorMutex() { return imageProcessorMutex; }
    // Finds, opens and marks in use for `holder` (the connector that connects it) the free device that
    // the identifier names; null when none matches. Raises NoAccessException with the last failure
    // when matching devices fail to open. Waits for a running rescan, so that it never searches a
    // half-built known set.
    virtual TARVEX2::Device* ConnectMatchingDevice(const std::string& identifier,
                                                   const SwitchedConnector* holder);
    // The known device that `holder` holds under that id (a rescan may have brought a new object),
    // or null.
    virtual TARVEX2::Device* ReacquireDevice(const std::string& deviceId, const SwitchedConnector* holder);
    virtual PnpEventManager* GetPnpEventManager();
    virtual ZylEventRepeater* GetEventRepeater();
    // Descriptions of the known devices: U3V first, then GEV, then the rest, each by serial number.
    virtual std::vector<Vireon::CamInfo> GetCamInfoList();
    // The known device with that id is closed and its access status is "RW".
    virtual bool IsConnectable(const std::string& deviceId);
    // Value of a node as text, with the range for numbers; empty when absent.
    virtual std::string GetNodeValueText(const std::string& nodeName, TARVEX2::NodeMap* nodeMap);
    // Whether a GigE Vision device's IP configuration lets it be reached (true when unknown).
    virtual bool CheckIp(TARVEX2::Device* device);
    virtual void LogSystemInfo(TARVEX2::System* system);
    virtual std::set<TARVEX2::System*> GetSystems(const std::string& filter);
    virtual std::set<TARVEX2::Interface*> GetInterfaces(const std::set<TARVEX2::System*>& systems,
                                                        const std::string& filter);
    virtual void AddDevice(TARVEX2::Device* device);
    // Body of one thread of the parallel opening pass.
    virtual void OpenDevice(TARVEX2::Device* device);
    // Body of one refresh thread of a rescan.
    virtual void UpdateInterface(TARVEX2::Interface* iface, std::chrono::milliseconds timeout);
    virtual TARVEX2::Device* FindUsableDevice(const std::string& identifier, const SwitchedConnector* holder);
    virtual TARVEX2::Device* FindMatchingDevice(const std::string& identifier,
                                                std::set<TARVEX2::Device*> candidates)
        VIREON_REQUIRES(deviceSetMutex);
    // Opens the device and marks it in use for `holder`; on failure message says why.
    virtual bool ConnectDevice(TARVEX2::Device* device, const SwitchedConnector* holder, std::string& message)
        VIREON_REQUIRES(deviceSetMutex);
    virtual void RemoveDuplicates();

    // At process exit, while the consumer library still stands and its users have given their
    // devices back: waits (within the end's deadline, ProcessEnd::TryLock) for uses and rescans under
    // way, then releases the image processor and the system list. When one outlasts the wait, or runs
    // on the releasing thread itself, it releases nothing (a trace line says so) and only refuses
    // later calls. The loader may outlive the consumer library's teardown (users
    // kept in the application's globals); from here on rescans, connects and its destructor touch
    // nothing of it. A loader that retires before releases only its image processor: the holder
    // releases the system list.
    void ReleaseConsumerLibrary();

    // What a rescan gives the consumer library to refresh an interface's devices, and the list of
    // a producer's interfaces.
    static constexpr std::chrono::milliseconds kInterfaceRefreshTimeout{350};
    static constexpr std::chrono::milliseconds kInterfaceListTimeout{1};

private:
    // The body of ReleaseConsumerLibrary; `alone`: no use or rescan is under way, and none can start.
    void Release(bool alone);
    // The bodies of UpdateDeviceList and ConnectMatchingDevice. Rescan is false when a listing
    // call failed (RescanAndList).
    bool Rescan(const std::string& identifier) VIREON_REQUIRES(rescanMutex);
    TARVEX2::Device* ConnectMatching(const std::string& identifier, const SwitchedConnector* holder)
        VIREON_REQUIRES(rescanMutex);
    bool IsInUse(const std::string& deviceId) const VIREON_REQUIRES(deviceSetMutex);
    // An atomic read of `released`, which a caller asks under useMutex or rescanMutex: the release
    // waits for both before it sets it.
    bool Released() const VIREON_NO_THREAD_SAFETY_ANALYSIS { return released.load(); }
    std::set<TARVEX2::Device*> FreeKnownDevices() VIREON_REQUIRES(deviceSetMutex);

    // Known devices of the last rescan, plus the devices in use, which a rescan keeps so that an
    // offline camera can find its device again however narrow the rescan was.
    std::set<TARVEX2::Device*> knownDevices VIREON_GUARDED_BY(deviceSetMutex);
    // Device id -> known device, so that a rescan finds a device's twin without asking every known one.
    std::map<std::string, TARVEX2::Device*> knownById VIREON_GUARDED_BY(deviceSetMutex);
    // A device that a camera uses, and the connector that holds it: only that connector gives it back.
    struct DeviceHold {
        TARVEX2::Device* device = nullptr;
        const SwitchedConnector* holder = nullptr;
    };
    // Device id -> hold of every device that a camera uses.
    std::map<std::string, DeviceHold> devicesInUse VIREON_GUARDED_BY(deviceSetMutex);
    // Kept devices that the running or last rescan did not see; not listed as cameras.
    std::set<TARVEX2::Device*> unseenDevices VIREON_GUARDED_BY(deviceSetMutex);
    // The known devices and the devices in use. Held for steps, not across a rescan.
    Mutex deviceSetMutex VIREON_ACQUIRED_AFTER(rescanMutex);
    // One rescan or search of the known devices at a time; held across consumer calls. Guards no
    // field of ours: the consumer library's device lists, which ReleaseConsumerLibrary frees only
    // with it held (the functions that use them require it).
    OwnedMutex rescanMutex VIREON_ACQUIRED_AFTER(useMutex);
    // Shared by every Use, taken alone by ReleaseConsumerLibrary. Guards no field: the consumer
    // library itself, which a Use keeps from being released.
    OwnedSharedMutex useMutex;
    std::shared_ptr<DeviceMatcher> matcher;
    std::shared_ptr<TARVEX2::ImageProcessor> imageProcessor VIREON_GUARDED_BY(imageProcessorPointerMutex);
    // Guards no field: it orders the walks of the processor's own selector nodes (GetImageProcessorMutex).
    std::mutex imageProcessorMutex;
    // Cleared by ReleaseConsumerLibrary.
    Mutex imageProcessorPointerMutex VIREON_ACQUIRED_AFTER(rescanMutex);
    // Set under imageProcessorPointerMutex, with useMutex and rescanMutex held unless a call
    // outlasted the wait; read without the lock (Released).
    std::atomic<bool> released VIREON_GUARDED_BY(imageProcessorPointerMutex){false};
    // Set by a listing step of the running rescan that failed; its refresh threads set it too.
    std::atomic<bool> listingFailed{false};
    std::unique_ptr<PnpEventManager> pnpEventManager;
    std::unique_ptr<ZylEventRepeater> eventRepeater;
};
