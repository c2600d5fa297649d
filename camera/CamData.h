#pragma once

// Private record of one camera object: a shared reference to the camera's connector.
// Every copy of a camera object has its own CamData; the copies share one connector.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "camera/CameraConnector.h"
#include "camera/HandedOutLists.h"

namespace TARVEX2 {
class SegmentInfo;
class ImageInfo;
}  // namespace TARVEX2

namespace Vireon {
class ImageInfo;
}

class CTarvex2Loader;
class FeatureListInternal;

class CamData {
public:
    CamData();
    CamData(const CamData&) = delete;
    CamData& operator=(const CamData&) = delete;

    virtual ~CamData();
    virtual void Connect(const std::string& identifier);
    virtual bool IsConnected() const;
    virtual void Disconnect();
    virtual bool IsOnline() const;
    virtual std::uint64_t GetOfflineCount() const;
    // Connects `connector` (the snapshot that Connect searched for) to the device it found.
    virtual void Init(const std::shared_ptr<CameraConnector>& connector, TARVEX2::Device* device);
    virtual bool IsUpdateMode() const;
    // Raises NotConnectedException / NoAccessException after a level-4 trace line.
    virtual void CheckAvailability(const char* callerName, const void* object) const;
    // For a poll that a change ended: raises as CheckAvailability will once the changes under way
    // then are done.
    void CheckAvailabilityAfter(const CameraConnector::PollEnds& underWay, const char* callerName,
                                const void* object) const;
    // The feature list once no change of state runs, which matches the flags read with it: raises as
    // CheckAvailability when those flags say the camera is not available.
    std::shared_ptr<FeatureListInternal> SettledFeatureList(const char* callerName, const void* object) const;
    virtual const TARVEX2::ImageInfo* GetImageInfo(std::uint32_t index, TARVEX2::SegmentInfo& info);
    virtual std::uint32_t GetImagesPerBuffer(TARVEX2::SegmentInfo& info);
    virtual Vireon::ImageInfo GetImageInfoValue(TARVEX2::SegmentInfo& info,
                                                const TARVEX2::ImageInfo* imageInfo);

    // The camera's connector. An assignment of the camera object replaces it while other threads may
    // still use the old one: callers keep the snapshot for the whole call. Raises in a child of
    // fork (core/lifecycle/ForkGate.h).
    std::shared_ptr<CameraConnector> Connector() const;
    void ReplaceConnector(std::shared_ptr<CameraConnector> next);

    // Features and lists this camera object handed out by reference: valid while it lives.
    HandedOutLists handedOut;

private:
    // One search and, when it finds a device, the connect of `connector` to it; false when none
    // matched. Raises as Connect.
    bool SearchAndConnect(const std::shared_ptr<CameraConnector>& connector, CTarvex2Loader& loader,
                          const std::string& identifier);

    mutable Mutex connectionMutex;  // a leaf
    std::shared_ptr<CameraConnector> connection VIREON_GUARDED_BY(connectionMutex);
};
