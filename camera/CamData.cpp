#include "camera/CamData.h"

#include <mutex>
#include <string>
#include <utility>

#include "camera/DataStreamAccess.h"
#include "camera/PendingGiveBacks.h"
#include "camera/TraceLine.h"
#include "core/BestEffort.h"
#include "core/lifecycle/ForkGate.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/TARVEX2Interface.h"
#include "image/ImageInfoInternal.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ImageInfo.h"
#include "vireon/ZylException.h"

CamData::CamData() : connection(CameraConnector::Make()) { PendingGiveBacks::Hold(*connection); }

CamData::~CamData() { PendingGiveBacks::Release(*connection); }

std::shared_ptr<CameraConnector> CamData::Connector() const {
    // Every operation of a camera object takes its connector here: in a child of fork none works.
    ForkGate::Check();
    ScopedLock<Mutex> lock(connectionMutex);
    return connection;
}

void CamData::ReplaceConnector(std::shared_ptr<CameraConnector> next) {
    PendingGiveBacks::Hold(*next);
    std::shared_ptr<CameraConnector> previous;
    {
        ScopedLock<Mutex> lock(connectionMutex);
        previous = std::exchange(connection, std::move(next));
    }
    // The previous connector may be the last reference: it is released outside the lock.
    PendingGiveBacks::Release(*previous);
}

void CamData::Connect(const std::string& identifier) {
    const std::shared_ptr<CameraConnector> connector = Connector();
    // Before the search, so that the camera is watched from its connect on. Outside the
    // connector's locks, so that the wait adds no lock order.
    TARVEX2Interface::GetInstance().AwaitUnregistered();
    ScopedLock<OwnedMutex> lifecycle(connector->lifecycleMutex);  // lock unseen: no field (lifecycleMutex)
    if (connector->connected) {
        return;
    }
    const std::string failure = TARVEX2Interface::GetInstance().ConsumerLibraryFailure();
    if (!failure.empty()) {
        throw Vireon::NoAccessException(failure.c_str());
    }
    const std::uint64_t earlier = PendingGiveBacks::Mark();
    CTarvex2Loader& loader = *connector->loader;
    if (SearchAndConnect(connector, loader, identifier)) {
        return;
    }
    // The device may belong to an earlier camera object that is still ending on a library thread.
    // Waited for without the rescan mutex: the ending may wait for a callback that rescans.
    if (PendingGiveBacks::AwaitEarlier(earlier) && SearchAndConnect(connector, loader, identifier)) {
        return;
    }
    throw Vireon::NotConnectedException(("No device with '" + identifier + "' found.").c_str());
}

bool CamData::SearchAndConnect(const std::shared_ptr<CameraConnector>& connector, CTarvex2Loader& loader,
                               const std::string& identifier) {
    // The device found stays valid until it is connected: the release at process exit waits.
    const CTarvex2Loader::Use use(loader);
    TARVEX2::Device* device = loader.RescanAndConnect(identifier, connector.get());
    if (device == nullptr) {
        return false;
    }
    // A device that cannot tell counts as not open; it goes back as far as it can, and the
    // failure raised is that it could not be opened.
    const bool open = BestEffortOr(false, [device] { return device->IsOpen(); });
    if (!open) {
        loader.DisconnectDevice(device, connector.get());
        throw Vireon::NoAccessException(("Open device with '" + identifier + "' not possible.").c_str());
    }
    Init(connector, device);
    return true;
}

void CamData::Init(const std::shared_ptr<CameraConnector>& connector, TARVEX2::Device* device) {
    // The connector that this call searched for: an assignment meanwhile may have replaced the one
    // behind this object, and that one may be connected already.
    try {
        // On failure the connector has closed the device, given it back to the loader and stays
        // unconnected, ready for the next attempt: copies and the image callback stay with it.
        connector->Connect(device);
    } catch (const TARVEX2::Exceptions::IException&) {
        throw Vireon::FeatureAccessException("Could not create feature list.");
    }
}

bool CamData::IsConnected() const { return Connector()->connected; }

void CamData::Disconnect() {
    const std::shared_ptr<CameraConnector> connector = Connector();
    ScopedLock<OwnedMutex> lifecycle(connector->lifecycleMutex);  // lock unseen: no field (lifecycleMutex)
    connector->Disconnect();
}

bool CamData::IsOnline() const {
    const std::shared_ptr<CameraConnector> connector = Connector();
    // A poll raises "Device is offline!" as soon as the removal begins. Asked first: the removal
    // clears `online` before it ends.
    if (connector->RemovalUnderWay()) {
        return false;
    }
    ScopedLock<OwnedMutex> lock(connector->stateMutex);
    return connector->SettledOnline();
}

std::uint64_t CamData::GetOfflineCount() const {
    const std::shared_ptr<CameraConnector> connector = Connector();
    ScopedLock<OwnedMutex> lock(connector->stateMutex);
    return connector->offlineCount;
}

bool CamData::IsUpdateMode() const {
    const std::shared_ptr<CameraConnector> connector = Connector();
    ScopedLock<OwnedMutex> lock(connector->stateMutex);
    return connector->SettledUpdateMode();
}

namespace {

struct Availability {
    bool connected;
    bool online;
    bool updateMode;
};

void RaiseUnlessAvailable(const CameraConnector& c, const Availability& state, const char* callerName,
                          const void* object) {
    if (!state.connected) {
        VIREON_TRACE(4, c.Label(), callerName, object, "No device connected!");
        throw Vireon::NotConnectedException("No device connected!");
    }
    if (!state.online) {
        VIREON_TRACE(4, c.Label(), callerName, object, "Device is offline!");
        throw Vireon::NoAccessException("Device is offline!");
    }
    if (state.updateMode) {
        VIREON_TRACE(4, c.Label(), callerName, object, "Device is in update mode!");
        throw Vireon::NoAccessException("Device is in update mode!");
    }
}

}  // namespace

void CamData::CheckAvailability(const char* callerName, const void* object) const {
    const std::shared_ptr<CameraConnector> connector = Connector();
    const CameraConnector& c = *connector;
    RaiseUnlessAvailable(c, {c.connected, c.online, c.updateMode}, callerName, object);
}

void CamData::CheckAvailabilityAfter(const CameraConnector::PollEnds& underWay, const char* callerName,
                                     const void* object) const {
    const std::shared_ptr<CameraConnector> connector = Connector();
    const CameraConnector& c = *connector;
    RaiseUnlessAvailable(c,
                         {c.connected && !underWay.disconnect, c.online && !underWay.removal,
                          c.updateMode || underWay.updateMode},
                         callerName, object);
}

std::shared_ptr<FeatureListInternal> CamData::SettledFeatureList(const char* callerName,
                                                                 const void* object) const {
    const std::shared_ptr<CameraConnector> connector = Connector();
    CameraConnector& c = *connector;
    Availability state{};
    std::shared_ptr<FeatureListInternal> list;
    {
        // Every change of state replaces the lists and sets the flags under this lock.
        ScopedLock<OwnedMutex> lock(c.stateMutex);
        state = {c.SettledConnected(), c.SettledOnline(), c.SettledUpdateMode()};
        list = c.GetFeatureList();
    }
    RaiseUnlessAvailable(c, state, callerName, object);
    return list;
}

const TARVEX2::ImageInfo* CamData::GetImageInfo(std::uint32_t index, TARVEX2::SegmentInfo& info) {
    // Null also on a failure: the camera object then raises that the index has no image info.
    const TARVEX2::ImageInfo* const none = nullptr;
    return BestEffortOr(none, [&]() -> const TARVEX2::ImageInfo* {
        const std::shared_ptr<CameraConnector> connector = Connector();
        ScopedLock<OwnedMutex> lock(connector->stateMutex);
        TARVEX2::DataStream* stream =
            connector->device != nullptr ? FirstDataStream(connector->device) : nullptr;
        if (stream == nullptr) {
            return nullptr;
        }
        std::uint32_t segments = static_cast<std::uint32_t>(stream->GetSegmentCount());
        for (std::uint32_t i = 0; i < segments; ++i) {
            stream->GetSegmentInfo(i, &info);
            auto images = static_cast<std::uint32_t>(info.GetImageCount());
            if (index < images) {
                return info.GetImageInfo(index);
            }
            index -= images;
        }
        return nullptr;
    });
}

std::uint32_t CamData::GetImagesPerBuffer(TARVEX2::SegmentInfo& info) {
    std::uint32_t sum = 0;
    try {
        const std::shared_ptr<CameraConnector> connector = Connector();
        ScopedLock<OwnedMutex> lock(connector->stateMutex);
        TARVEX2::DataStream* stream =
            connector->device != nullptr ? FirstDataStream(connector->device) : nullptr;
        if (stream != nullptr) {
            std::uint32_t segments = static_cast<std::uint32_t>(stream->GetSegmentCount());
            for (std::uint32_t i = 0; i < segments; ++i) {
                stream->GetSegmentInfo(i, &info);
                sum += static_cast<std::uint32_t>(info.GetImageCount());
            }
        }
    } catch (...) {
        VIREON_TRACE(3, Connector()->Label(), "CamData::GetImagesPerBuffer", this,
                     "Could not determine image count.");
        return sum;
    }
    VIREON_TRACE(2, Connector()->Label(), "CamData::GetImagesPerBuffer", this,
                 "Images per buffer: " + std::to_string(sum));
    return sum;
}

Vireon::ImageInfo CamData::GetImageInfoValue(TARVEX2::SegmentInfo& info,
                                             const TARVEX2::ImageInfo* imageInfo) {
    return ImageInfoInternal(info, *imageInfo);
}
