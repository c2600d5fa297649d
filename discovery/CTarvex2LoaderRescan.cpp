// The rescan of the device loader: producers, interfaces, per-interface refresh threads,
// duplicate devices and the reachability check of GigE Vision devices.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/BestEffort.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/DeviceMatcher.h"
#include "discovery/DeviceText.h"
#include "discovery/DiscoveryTrace.h"
#include "discovery/EqualsIgnoreCase.h"
#include "discovery/NodeLookup.h"
#include "discovery/PnpEventManager.h"
#include "discovery/ScopedThreads.h"
#include "discovery/SelectorWalk.h"
#include "discovery/TARVEX2Interface.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ZylException.h"

namespace {

constexpr const char* kMakerVendor = "Harlok";

std::uint32_t Low32(std::int64_t value) { return static_cast<std::uint32_t>(value); }

// What RemoveDuplicates compares; devices that cannot be asked are left alone.
struct DeviceIdentity {
    TARVEX2::Device* device;
    std::string id;
    std::string serial;
    std::string vendor;
    bool fromMaker;
};

// Nothing for a device that cannot be asked (it went away): it takes no part in the twin check.
std::optional<DeviceIdentity> ReadIdentity(TARVEX2::Device* device) {
    return BestEffortOr(std::optional<DeviceIdentity>(), [device]() -> std::optional<DeviceIdentity> {
        TARVEX2::System* producer = device->GetParent()->GetParent();
        return DeviceIdentity{device, device->GetID().str(), device->GetSerialNumber().str(),
                              device->GetVendor().str(), producer->GetVendor() == kMakerVendor};
    });
}

}  // namespace

void CTarvex2Loader::UpdateDeviceList(const std::string& identifier) {
    BestEffort([&] {
        ScopedLock<OwnedMutex> rescan(rescanMutex);
        Rescan(identifier);
    });
}

TARVEX2::Device* CTarvex2Loader::RescanAndConnect(const std::string& identifier,
                                                  const SwitchedConnector* holder) {
    ScopedLock<OwnedMutex> rescan(rescanMutex);
    Rescan(identifier);
    return ConnectMatching(identifier, holder);
}

std::vector<Vireon::CamInfo> CTarvex2Loader::RescanAndList(bool& complete) {
    ScopedLock<OwnedMutex> rescan(rescanMutex);
    if (Released()) {
        throw Vireon::NoAccessException(TARVEX2Interface::kEndedText);
    }
    complete = Rescan("");
    return GetCamInfoList();
}

bool CTarvex2Loader::Rescan(const std::string& identifier) {
    if (Released()) {
        return true;
    }
    listingFailed = false;
    // A rescan is best effort: what it found before a failure stays known.
    try {
        {
            ScopedLock<Mutex> devices(deviceSetMutex);
            knownDevices.clear();
            knownById.clear();
            unseenDevices.clear();
            for (const auto& inUse : devicesInUse) {
                if (TARVEX2::Device* device = inUse.second.device) {
                    knownDevices.insert(device);
                    unseenDevices.insert(device);
                    if (const std::optional<std::string> id = TryGetDeviceId(device)) {
                        knownById.emplace(*id, device);
                    }
                }
            }
        }
        const std::set<TARVEX2::System*> systems = GetSystems(identifier);
        const std::set<TARVEX2::Interface*> interfaces = GetInterfaces(systems, identifier);
        {
            // Joins every started thread, also when starting a later one fails.
            ScopedThreads refreshers;
            for (TARVEX2::Interface* iface : interfaces) {
                refreshers.Start([this, iface] { UpdateInterface(iface, kInterfaceRefreshTimeout); });
            }
        }
        RemoveDuplicates();
    } catch (...) {
        listingFailed = true;
    }
    return !listingFailed;
}

std::set<TARVEX2::System*> CTarvex2Loader::GetSystems(const std::string& filter) {
    // One producer per transport-layer type, in the order the types were first met.
    std::vector<std::string> types;
    std::map<std::string, TARVEX2::System*> kept;
    // A system list that fails leaves the producers met before it.
    try {
        TARVEX2::SystemList* systems = TARVEX2::SystemList::GetInstance();
        if (systems != nullptr) {
            systems->Refresh();
            for (TARVEX2::System& system : *systems) {
                const std::string type = system.GetTLType().str();
                auto found = kept.find(type);
                if (found == kept.end()) {
                    types.push_back(type);
                    kept[type] = ChooseProducer(nullptr, &system);
                } else {
                    found->second = ChooseProducer(found->second, &system);
                }
            }
        }
    } catch (...) {
        listingFailed = true;
    }

    std::set<TARVEX2::System*> chosen;
    if (!filter.empty()) {
        for (const auto& entry : kept) {
            if (EqualsIgnoreCase(entry.first, filter)) {
                chosen.insert(entry.second);
            }
        }
    }
    if (chosen.empty()) {
        for (const auto& entry : kept) {
            chosen.insert(entry.second);
        }
    }

    std::set<TARVEX2::System*> opened;
    for (TARVEX2::System* system : chosen) {
        try {
            if (!system->IsOpen()) {
                system->Open();
                LogSystemInfo(system);
            }
            opened.insert(system);
        } catch (...) {
            // One broken producer must not hide the cameras of the others.
            DiscoveryTrace(3, "", "CTarvex2Loader::GetSystems", this, [system] {
                const std::string path =
                    BestEffortOr(std::string("unknown"), [system] { return system->GetPathName().str(); });
                return "Could not open producer '" + path + "'.";
            });
        }
    }
    return opened;
}

std::set<TARVEX2::Interface*> CTarvex2Loader::GetInterfaces(const std::set<TARVEX2::System*>& systems,
                                                            const std::string& filter) {
    std::set<TARVEX2::Interface*> all;
    for (TARVEX2::System* system : systems) {
        TARVEX2::InterfaceList* interfaces = system->GetInterfaces();
        interfaces->Refresh(kInterfaceListTimeout.count());
        const bool fromMaker = system->GetVendor() == kMakerVendor;
        for (TARVEX2::Interface& iface : *interfaces) {
            try {
                if (!iface.IsOpen()) {
                    iface.Open();
                }
                // Also one that is open already: a retiring loader unregistered it from its own
                // watcher, and the system list stays open while this loader lives.
                if (fromMaker) {
                    pnpEventManager->AddInterface(&iface);
                }
                all.insert(&iface);
            } catch (...) {
                DiscoveryTrace(3, "", "CTarvex2Loader::GetInterfaces", this, [&iface] {
                    const std::string id =
                        BestEffortOr(std::string("unknown"), [&iface] { return iface.GetID().str(); });
                    return "Could not open interface '" + id + "'.";
                });
            }
        }
    }
    if (filter.empty()) {
        return all;
    }

    // A matcher of its own: a connect may be using the shared one at the same time.
    DeviceMatcher addressFilter;
    addressFilter.SetIdentifier(filter);
    std::set<TARVEX2::Interface*> kept;
    for (TARVEX2::Interface* iface : all) {
        bool keep = EqualsIgnoreCase(iface->GetDisplayName().str(), filter) ||
                    EqualsIgnoreCase(iface->GetTLType().str(), filter);
        if (!keep) {
            // An address that cannot be read names no interface.
            keep = BestEffortOr(false, [&] {
                TARVEX2::Node* address = FindNode(iface->GetNodeList(), "GevInterfaceSubnetIPAddress");
                return address != nullptr && addressFilter.CompareDecimalAddress(address, '.');
            });
        }
        if (keep) {
            kept.insert(iface);
        }
    }
    return kept.empty() ? all : kept;
}

void CTarvex2Loader::UpdateInterface(TARVEX2::Interface* iface, std::chrono::milliseconds timeout) {
    // An interface that fails (it went away) adds the devices met before; the others go on.
    try {
        TARVEX2::DeviceList* devices = iface->GetDevices();
        devices->Refresh(timeout.count());
        for (TARVEX2::Device& device : *devices) {
            AddDevice(&device);
        }
    } catch (...) {
        listingFailed = true;
    }
}

void CTarvex2Loader::AddDevice(TARVEX2::Device* device) {
    ScopedLock<Mutex> devices(deviceSetMutex);
    // A device that cannot be asked is not added, and the list of this rescan may lack it.
    try {
        const std::string id = device->GetID().str();
        const auto known = knownById.find(id);
        if (known == knownById.end()) {
            knownDevices.insert(device);
            knownById.emplace(id, device);
            return;
        }
        TARVEX2::Device* twin = known->second;
        unseenDevices.erase(twin);
        if (twin == device || CheckIp(twin)) {
            return;
        }
        knownDevices.erase(twin);
        knownDevices.insert(device);
        known->second = device;
        auto inUse = devicesInUse.find(id);
        if (inUse != devicesInUse.end()) {
            inUse->second.device = device;
        }
    } catch (...) {
        listingFailed = true;
    }
}

void CTarvex2Loader::RemoveDuplicates() {
    ScopedLock<Mutex> devices(deviceSetMutex);
    // Nothing is removed before every device was decided on: a failure removes none.
    BestEffort(deviceSetMutex, [&]() VIREON_REQUIRES(deviceSetMutex) {
        std::vector<DeviceIdentity> identities;
        for (TARVEX2::Device* device : knownDevices) {
            if (std::optional<DeviceIdentity> identity = ReadIdentity(device)) {
                identities.push_back(*identity);
            }
        }
        // Decide for every device before removing any. Twins seen through the maker's producer
        // win; a camera in use keeps its device; twins seen only through other producers keep one
        // entry, the one with the smallest id. Twins are found by grouping, not by comparing
        // every pair: a rescan among many cameras stays near linear.
        struct Twins {
            std::size_t members = 0;
            std::size_t kept = 0;  // from the maker or in use
            const std::string* smallestId = nullptr;
        };
        std::map<std::pair<std::string_view, std::string_view>, Twins> groups;
        std::vector<bool> kept(identities.size());
        std::vector<const Twins*> groupOf(identities.size());  // map nodes stay where they are
        for (std::size_t i = 0; i < identities.size(); ++i) {
            const DeviceIdentity& identity = identities[i];
            kept[i] = identity.fromMaker || IsInUse(identity.id);
            Twins& twins = groups[{identity.serial, identity.vendor}];
            groupOf[i] = &twins;
            ++twins.members;
            twins.kept += kept[i] ? 1 : 0;
            if (twins.smallestId == nullptr || identity.id < *twins.smallestId) {
                twins.smallestId = &identity.id;
            }
        }
        std::set<TARVEX2::Device*> dropped;
        for (std::size_t i = 0; i < identities.size(); ++i) {
            const DeviceIdentity& self = identities[i];
            const Twins& twins = *groupOf[i];
            const bool hasTwin = twins.members > 1;
            const bool twinPreferred = twins.kept > (kept[i] ? 1u : 0u) || *twins.smallestId < self.id;
            if (hasTwin && !kept[i] && twinPreferred) {
                dropped.insert(self.device);
            }
        }
        for (const DeviceIdentity& identity : identities) {
            if (dropped.count(identity.device) != 0) {
                const auto known = knownById.find(identity.id);
                if (known != knownById.end() && known->second == identity.device) {
                    knownById.erase(known);
                }
            }
        }
        for (TARVEX2::Device* device : dropped) {
            knownDevices.erase(device);
            unseenDevices.erase(device);
        }
    });
}

bool CTarvex2Loader::CheckIp(TARVEX2::Device* device) {
    std::string id;
    try {
        id = device->GetID().str();
        TARVEX2::NodeMap* nodes = device->GetParent()->GetNodeList();

        std::uint32_t deviceAddress = 0;
        std::uint32_t deviceMask = 0;
        TARVEX2::Node* selector = nodes->GetNode("DeviceSelector");
        TARVEX2::Node* idNode = nodes->GetNode("DeviceID");
        WalkSelector(selector->GetIntMin(), selector->GetIntMax(), selector->GetIntInc(),
                     [&](std::int64_t value) {
                         selector->SetInt(value);
                         if (idNode->GetValue().str() != id) {
                             return false;
                         }
                         deviceAddress = Low32(nodes->GetNode("GevDeviceIPAddress")->GetInt());
                         deviceMask = Low32(nodes->GetNode("GevDeviceSubnetMask")->GetInt());
                         return true;
                     });

        bool reachable = false;
        TARVEX2::Node* subnet = nodes->GetNode("GevInterfaceSubnetSelector");
        WalkSelector(subnet->GetIntMin(), subnet->GetIntMax(), subnet->GetIntInc(), [&](std::int64_t value) {
            subnet->SetInt(value);
            const std::uint32_t interfaceAddress =
                Low32(nodes->GetNode("GevInterfaceSubnetIPAddress")->GetInt());
            const std::uint32_t interfaceMask = Low32(nodes->GetNode("GevInterfaceSubnetMask")->GetInt());
            if ((interfaceMask & interfaceAddress) != (deviceMask & deviceAddress)) {
                return false;
            }
            reachable = deviceAddress != interfaceAddress;
            return true;
        });
        return reachable;
    } catch (const TARVEX2::Exceptions::IException&) {
        DiscoveryTrace(3, id, "CTarvex2Loader::CheckIp", this,
                       [] { return std::string("Could not detect IP state."); });
        return true;
    }
}
