// Opening devices for cameras: matching, opening with fall-back, the parallel opening pass,
// giving devices back and finding them again after plug-and-play.
#include <cstring>

#include "core/BestEffort.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/DeviceMatcher.h"
#include "discovery/DeviceText.h"
#include "discovery/DiscoveryTrace.h"
#include "discovery/NodeLookup.h"
#include "discovery/ScopedThreads.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ZylException.h"

namespace {

// Connecting runs ConnectMatchingDevice under rescanMutex. It tries FindUsableDevice on the known
// devices, and when nothing usable matches, it opens every free device on its own thread, searches
// once more, and then closes every known open device that no hold claims. FindUsableDevice pairs
// FindMatchingDevice with ConnectDevice and drops each candidate that fails to open; a success
// records a hold in devicesInUse, keyed by device id. ReacquireDevice and both DisconnectDevice
// overloads read or remove those holds, only for the holder that made them, under deviceSetMutex.
constexpr const char* kConnectMethod = "CTarvex2Loader::ConnectDevice";

// Smaller serial number as C strings of unsigned bytes ("10" before "9").
bool SerialBefore(TARVEX2::Device* left, TARVEX2::Device* right) {
    // Byte-wise comparison: "10" sorts before "9" because '1' is less than '9'. Equal serials give
    // false, so the candidate seen first stays chosen.
    return std::strcmp(left->GetSerialNumber().c_str(), right->GetSerialNumber().c_str()) < 0;
}

}  // namespace

TARVEX2::Device* CTarvex2Loader::ConnectMatchingDevice(const std::string& identifier,
                                                       const SwitchedConnector* holder) {
    // Held across the whole search so that a rescan cannot empty the known set midway and the
    // release cannot free the consumer library's device lists; ConnectMatching requires it.
    ScopedLock<OwnedMutex> rescan(rescanMutex);
    return ConnectMatching(identifier, holder);
}

TARVEX2::Device* CTarvex2Loader::ConnectMatching(const std::string& identifier,
                                                 const SwitchedConnector* holder) {
    // After the release nothing of the consumer library is touched; the caller sees the same null
    // as for no match.
    if (Released()) {
        return nullptr;
    }
    if (TARVEX2::Device* device = FindUsableDevice(identifier, holder)) {
        return device;
    }
    // Remote nodes (a user name stored in the camera) are readable only on open devices:
    // open every free device, then search again.
    std::set<TARVEX2::Device*> free;
    {
        ScopedLock<Mutex> devices(deviceSetMutex);
        // The set is copied under deviceSetMutex, and the lock is let go before the opening pass,
        // so the opens run without it held.
        free = FreeKnownDevices();
    }
    try {
        ScopedThreads openers;
        for (TARVEX2::Device* device : free) {
            openers.Start([this, device] { OpenDevice(device); });
        }
    } catch (...) {
        // Best effort: the devices that did open still take part in the second search.
    }
    TARVEX2::Device* device = nullptr;
    try {
        device = FindUsableDevice(identifier, holder);
    } catch (...) {
        // The devices that the opening pass opened are closed again on a failed search too.
        CloseUnusedDevices();
        throw;
    }
    // This also closes the devices the pass opened that did not match; the device just connected
    // is in devicesInUse and stays open.
    CloseUnusedDevices();
    return device;
}

TARVEX2::Device* CTarvex2Loader::FindUsableDevice(const std::string& identifier,
                                                  const SwitchedConnector* holder) {
    ScopedLock<Mutex> devices(deviceSetMutex);
    // A copy, so failed candidates can be dropped without changing knownDevices.
    std::set<TARVEX2::Device*> candidates = knownDevices;
    std::string message;
    TARVEX2::Device* device = nullptr;
    while (!candidates.empty()) {
        device = FindMatchingDevice(identifier, candidates);
        // A null match ends the loop. A failed connect erases that candidate and matches again, so
        // the next best is tried. For example, if A and B match, A fails to open and B opens, B is
        // returned and A's message is dropped.
        if (device == nullptr || ConnectDevice(device, holder, message)) {
            break;
        }
        candidates.erase(device);
        device = nullptr;
    }
    // It raises only when some connect failed and none succeeded, with the text of the last
    // failure; no match at all gives null.
    if (device == nullptr && !message.empty()) {
        throw Vireon::NoAccessException(message.c_str());
    }
    return device;
}

TARVEX2::Device* CTarvex2Loader::FindMatchingDevice(const std::string& identifier,
                                                    std::set<TARVEX2::Device*> candidates) {
    matcher->SetIdentifier(identifier);
    TARVEX2::Device* bestAddressMatch = nullptr;
    TARVEX2::Device* result = nullptr;
    for (TARVEX2::Device* candidate : candidates) {
        const std::optional<std::string> id = TryGetDeviceId(candidate);
        if (!id || IsInUse(*id)) {
            continue;
        }
        matcher->SetDevice(candidate);
        // A candidate whose test raises is skipped.
        BestEffort([&] {
            // An address match outranks every other match. Once one is found, MatchAny is no
            // longer asked, and the result becomes the address match with the smallest serial.
            // Example: C (serial "5") matches any and D (serial "7") matches the address; D wins
            // in either visiting order.
            if (matcher->MatchAddress()) {
                if (bestAddressMatch == nullptr || SerialBefore(candidate, bestAddressMatch)) {
                    bestAddressMatch = candidate;
                }
                result = bestAddressMatch;
            } else if (bestAddressMatch == nullptr && matcher->MatchAny()) {
                if (result == nullptr || SerialBefore(candidate, result)) {
                    result = candidate;
                }
            }
        });
    }
    // The matcher is shared loader state, so it is left holding no device.
    matcher->SetDevice(nullptr);
    return result;
}

bool CTarvex2Loader::ConnectDevice(TARVEX2::Device* device, const SwitchedConnector* holder,
                                   std::string& message) {
    if (device == nullptr) {
        return false;
    }
    // A device opened here for nothing is closed again: a failed search keeps no device.
    bool opened = false;
    try {
        try {
            if (!device->IsOpen()) {
                device->Open();
                opened = true;
            }
            TARVEX2::Node* usbSpec = FindNode(device->GetNodeList(), "UsbSpecSupported");
            // A missing node skips the check. A false value closes the device, and the IsOpen test
            // below then refuses it.
            if (usbSpec != nullptr && !usbSpec->GetBool()) {
                const std::string label = DeviceLabel(device);
                message =
                    "Device '" + label +
                    "' can not be used. Harlok Vireon requires an USB3 port to connect to an U3V camera.";
                DiscoveryTrace(4, label, kConnectMethod, this, [&] { return message; });
                device->Close();
            }
            if (!device->IsOpen()) {
                return false;
            }
            // The hold ties the id to this device object and this holder; only this holder's
            // DisconnectDevice removes it.
            devicesInUse[device->GetID().str()] = DeviceHold{device, holder};
            return true;
        } catch (...) {
            if (opened) {
                BestEffort([device] { device->Close(); });
            }
            const std::string label = DeviceLabel(device);
            // CheckIp also answers true when it cannot tell, so that case gets the "used by
            // someone else" text.
            message = CheckIp(device)
                          ? "Device '" + label + "' can not be opened and is possibly used by someone else."
                          : "Device '" + label + "' has an invalid IP configuration.";
            DiscoveryTrace(4, label, kConnectMethod, this, [&] { return message; });
            return false;
        }
    } catch (const TARVEX2::Exceptions::IException&) {
        message = "Inaccessable unknown Device was skipped.";
        DiscoveryTrace(4, "", kConnectMethod, this, [&] { return message; });
        return false;
    }
}

void CTarvex2Loader::OpenDevice(TARVEX2::Device* device) {
    // The parallel opening pass is best effort: a device that does not open is not searched.
    BestEffort([device] {
        if (!device->IsOpen()) {
            device->Open();
        }
    });
}

void CTarvex2Loader::CloseUnusedDevices() {
    ScopedLock<Mutex> devices(deviceSetMutex);
    for (TARVEX2::Device* device : knownDevices) {
        // One that fails to close stays open; the next one is closed all the same.
        BestEffort(deviceSetMutex, [&]() VIREON_REQUIRES(deviceSetMutex) {
            if (!IsInUse(device->GetID().str()) && device->IsOpen()) {
                device->Close();
            }
        });
    }
}

TARVEX2::Device* CTarvex2Loader::ReacquireDevice(const std::string& deviceId,
                                                 const SwitchedConnector* holder) {
    ScopedLock<Mutex> devices(deviceSetMutex);
    auto inUse = devicesInUse.find(deviceId);
    // A hold of another holder is not handed out. A rescan may have brought a new object for the
    // same id, so the hold is pointed at the object found now.
    if (inUse == devicesInUse.end() || inUse->second.holder != holder) {
        return nullptr;
    }
    for (TARVEX2::Device* device : knownDevices) {
        if (TryGetDeviceId(device) == deviceId) {
            inUse->second.device = device;
            return device;
        }
    }
    return nullptr;
}

void CTarvex2Loader::DisconnectDevice(const TARVEX2::Device* device, const SwitchedConnector* holder) {
    ScopedLock<Mutex> devices(deviceSetMutex);
    for (auto inUse = devicesInUse.begin(); inUse != devicesInUse.end(); ++inUse) {
        if (inUse->second.device == device && inUse->second.holder == holder) {
            // It returns right after the erase, so the invalidated iterator is never advanced.
            devicesInUse.erase(inUse);
            return;
        }
    }
}

void CTarvex2Loader::DisconnectDevice(const std::string& deviceId, const SwitchedConnector* holder) {
    ScopedLock<Mutex> devices(deviceSetMutex);
    const auto inUse = devicesInUse.find(deviceId);
    // A hold of another connector, such as the device's next owner, stays in place.
    if (inUse != devicesInUse.end() && inUse->second.holder == holder) {
        devicesInUse.erase(inUse);
    }
}
