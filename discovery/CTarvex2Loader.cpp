#include "discovery/CTarvex2Loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/BestEffort.h"
#include "core/LibraryVersion.h"
#include "core/ZylEventRepeater.h"
#include "core/lifecycle/OwnedMutex.h"
#include "core/lifecycle/ProcessEnd.h"
#include "discovery/CamInfoInternal.h"
#include "discovery/DeviceMatcher.h"
#include "discovery/DeviceText.h"
#include "discovery/DiscoveryTrace.h"
#include "discovery/NodeLookup.h"
#include "discovery/PnpEventManager.h"
#include "discovery/TARVEX2Interface.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ZylException.h"

namespace {

// Listing order of the transport-layer types: U3V, then GEV, then every other type.
int TypeRank(const Vireon::CamInfo& info) {
    const Vireon::ZylString type = info.GetTLType();
    if (type == "U3V") {
        return 0;
    }
    return type == "GEV" ? 1 : 2;
}

bool ListsBefore(const Vireon::CamInfo& left, const Vireon::CamInfo& right) {
    const int leftRank = TypeRank(left);
    const int rightRank = TypeRank(right);
    if (leftRank != rightRank) {
        return leftRank < rightRank;
    }
    // strcmp compares as unsigned bytes: "299" < "30" < "300".
    return std::strcmp(left.GetSerialNumber().c_str(), right.GetSerialNumber().c_str()) < 0;
}

std::string WithSixDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace

CTarvex2Loader::CTarvex2Loader(std::function<bool()> interfacesFree) {
    DiscoveryTrace(2, "Vireon", "CTarvex2Loader::CTarvex2Loader", this,
                   [] { return std::string("Vireon Version is ") + kLibraryVersion; });
    matcher = std::make_shared<DeviceMatcher>();
    try {
#if __has_include("tarvex2/ImageProcessor.h")
        imageProcessor = std::make_shared<TARVEX2::ImageProcessor>();
#endif
    } catch (...) {
        DiscoveryTrace(4, "Vireon", "CTarvex2Loader::CTarvex2Loader", this,
                       [] { return std::string("Image Processor Not Available"); });
    }
    pnpEventManager = std::make_unique<PnpEventManager>(std::move(interfacesFree));
    eventRepeater = std::make_unique<ZylEventRepeater>();
    pnpEventManager->AddRepeater(eventRepeater.get());
}

CTarvex2Loader::~CTarvex2Loader() {
    pnpEventManager->RemoveRepeater(eventRepeater.get());
    eventRepeater.reset();
    pnpEventManager.reset();
    matcher.reset();
    // The system list is the holder's to release: a newer loader may be using it already.
}

CTarvex2Loader::Use::Use(CTarvex2Loader& loader) : lock(loader.useMutex) {
    if (loader.Released()) {
        throw Vireon::NoAccessException(TARVEX2Interface::kEndedText);
    }
}

void CTarvex2Loader::ReleaseConsumerLibrary() {
    // Uses and rescans under way finish first (within a deadline); later ones find the library
    // released and touch nothing.
    // Those of this very thread (the process ends from a line that they write) are not waited for.
    // Each is tried on the mutex itself, which clang checks for the declared order (a try of a
    // UniqueLock it does not check).
    const auto deadline = ProcessEnd::DeadlineFromNow();
    if (!useMutex.try_lock_until(deadline)) {
        Release(false);
        return;
    }
    ScopedLock<OwnedSharedMutex> uses(useMutex, std::adopt_lock);
    if (!rescanMutex.try_lock_until(deadline)) {
        Release(false);
        return;
    }
    ScopedLock<OwnedMutex> rescan(rescanMutex, std::adopt_lock);
    Release(true);
}

void CTarvex2Loader::Release(bool alone) {
    std::shared_ptr<TARVEX2::ImageProcessor> processor;
    {
        ScopedLock<Mutex> lock(imageProcessorPointerMutex);
        if (released) {
            return;
        }
        released = true;
        if (!alone) {
            // Later calls are refused; the one under way keeps what it reaches.
            DiscoveryTrace(4, "Vireon", "CTarvex2Loader::ReleaseConsumerLibrary", this, [] {
                return std::string(
                    "A call into the consumer library outlasted the end of the library: it stays.");
            });
            return;
        }
        processor = std::move(imageProcessor);
    }
    processor.reset();
    // A consumer library that never came up has nothing to release; this must not raise.
    try {
        TARVEX2::SystemList::ReleaseInstance();
    } catch (const TARVEX2::Exceptions::IException&) {
    }
}

std::shared_ptr<TARVEX2::ImageProcessor> CTarvex2Loader::GetImageProcessor() {
    ScopedLock<Mutex> lock(imageProcessorPointerMutex);
    return imageProcessor;
}

PnpEventManager* CTarvex2Loader::GetPnpEventManager() { return pnpEventManager.get(); }

ZylEventRepeater* CTarvex2Loader::GetEventRepeater() { return eventRepeater.get(); }

std::vector<Vireon::CamInfo> CTarvex2Loader::GetCamInfoList() {
    std::vector<Vireon::CamInfo> infos;
    ScopedLock<Mutex> devices(deviceSetMutex);
    for (TARVEX2::Device* device : knownDevices) {
        if (unseenDevices.count(device) != 0) {
            continue;
        }
        CamInfoInternal info;
        info.Connect(device);
        infos.push_back(info);
    }
    std::stable_sort(infos.begin(), infos.end(), ListsBefore);
    return infos;
}

bool CTarvex2Loader::IsConnectable(const std::string& deviceId) {
    // Keeps the device calls below from the release.
    ScopedLock<OwnedMutex> rescan(rescanMutex);  // lock unseen: no field, the consumer library's lists
    if (Released()) {
        return false;
    }
    ScopedLock<Mutex> devices(deviceSetMutex);
    for (TARVEX2::Device* device : knownDevices) {
        if (TryGetDeviceId(device) != deviceId) {
            continue;
        }
        // A device that cannot tell is not offered as connectable; a connect to it would fail.
        return BestEffortOr(
            false, [device]() -> bool { return !device->IsOpen() && device->GetAccessStatus() == "RW"; });
    }
    return false;
}

std::string CTarvex2Loader::GetNodeValueText(const std::string& nodeName, TARVEX2::NodeMap* nodeMap) {
    std::string text;
    // A trace text: what was read before a failure.
    BestEffort([&] {
        TARVEX2::Node* node = FindNode(nodeMap, nodeName.c_str());
        if (node == nullptr) {
            return;
        }
        if (!node->IsReadable()) {
            text = "not readable.";
            return;
        }
        text = node->GetValue().str();
        const TARVEX2::String kind = node->GetInterface();
        if (kind == "IInteger") {
            text +=
                " [" + std::to_string(node->GetIntMin()) + " - " + std::to_string(node->GetIntMax()) + "]";
        } else if (kind == "IFloat") {
            text += " [" + WithSixDecimals(node->GetDoubleMin()) + " - " +
                    WithSixDecimals(node->GetDoubleMax()) + "]";
        }
    });
    return text;
}

void CTarvex2Loader::LogSystemInfo(TARVEX2::System* system) {
    if (!TraceActive()) {
        return;
    }
    const std::string context = system->GetDisplayName().str();
    TraceMessage(2, "Load " + system->GetTLType().str() + " Producer: " + system->GetPathName().str(),
                 context, "CTarvex2Loader::LogSystemInfo", this);
    const std::string socketSize = GetNodeValueText("StreamSocketSize", system->GetNodeList());
    if (!socketSize.empty()) {
        TraceMessage(2, "StreamSocketSize is " + socketSize, context, "CTarvex2Loader::LogSystemInfo", this);
    }
}

bool CTarvex2Loader::IsInUse(const std::string& deviceId) const { return devicesInUse.count(deviceId) != 0; }

std::set<TARVEX2::Device*> CTarvex2Loader::FreeKnownDevices() {
    std::set<TARVEX2::Device*> free;
    for (TARVEX2::Device* device : knownDevices) {
        const std::optional<std::string> id = TryGetDeviceId(device);
        if (id && !IsInUse(*id)) {
            free.insert(device);
        }
    }
    return free;
}
