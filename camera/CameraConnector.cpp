#include "camera/CameraConnector.h"

// First cut: counted stop and start are real; device work arrives with the stand-in.

CameraConnector::CameraConnector() = default;

CameraConnector::~CameraConnector() = default;

void CameraConnector::StartStreaming(bool byUser) {
    boost::lock_guard<boost::mutex> lock(startStopMutex);
    if (stopCount == 0) {
        StartAcquisition();
        return;
    }
    if (byUser) {
        if (stoppedByUser) {
            --stopCount;
        }
        stoppedByUser = false;
    } else {
        --stopCount;
    }
    if (stopCount == 0) {
        StartAcquisition();
    }
}

void CameraConnector::StopStreaming(bool byUser) {
    boost::lock_guard<boost::mutex> lock(startStopMutex);
    if (stopCount == 0) {
        StopAcquisition();
    }
    if (byUser) {
        if (!stoppedByUser) {
            ++stopCount;
        }
        stoppedByUser = true;
    } else {
        ++stopCount;
    }
}

std::uint64_t CameraConnector::GetCmaFreeMemory() { return 0; }
std::uint32_t CameraConnector::GetCmaFd(std::uint64_t) { return 0; }
void CameraConnector::AddBuffersToStream(TARVEX2::DataStream*) {}
void CameraConnector::AddInternalBuffersToStream(TARVEX2::DataStream*, std::uint64_t) {}
void CameraConnector::AddUserBuffersToStream(TARVEX2::DataStream*, std::uint64_t) {}
void CameraConnector::QueueBuffer(BufferPtr&) {}
void CameraConnector::ReceiveBuffer(TARVEX2::DataStream*) {}
void CameraConnector::PrepareImage(BufferPtr&, ImageInternal&) {}
bool CameraConnector::IsOutOfBuffers() { return false; }
void CameraConnector::Init() {}
void CameraConnector::Deinit() {}
void CameraConnector::GoOnline() {}
void CameraConnector::GoOffline() {}
void CameraConnector::Connect(TARVEX2::Device*) {}
void CameraConnector::Disconnect() {}
void CameraConnector::EnableGenDC(TARVEX2::NodeMap*) {}
void CameraConnector::EnableUpdateMode() {}
void CameraConnector::DisableUpdateMode() {}
std::shared_ptr<EventInternal> CameraConnector::GetPnPEvent(std::uint32_t) { return {}; }
void CameraConnector::ClearPnPEvents() {}
void CameraConnector::EnablePnPEventCallback(Vireon::ZylEventCallback*) {}
void CameraConnector::DisablePnPEventCallback() {}
std::shared_ptr<EventInternal> CameraConnector::GetEvent(const std::string&, std::uint32_t) { return {}; }
void CameraConnector::ClearEvents(const std::string&) {}
void CameraConnector::EnableEventCallback(Vireon::ZylEventCallback*, const std::string&) {}
void CameraConnector::DisableEventCallback(const std::string&) {}
void CameraConnector::SetUserBufferMode(bool) {}
bool CameraConnector::GetUserBufferMode() { return userBufferMode; }
void CameraConnector::AddUserBuffer(Vireon::BufferBase*) {}
void CameraConnector::RevokeUserBuffer(Vireon::BufferBase*) {}
void CameraConnector::ClearImages() {}
void CameraConnector::EnableImageCallback(const Vireon::ZylImageCallback&) {}
void CameraConnector::DisableImageCallback() {}
void CameraConnector::ReceiveImages() {}
bool CameraConnector::HasPendingBuffer() { return !pendingBuffers.empty(); }
CameraConnector::BufferPtr CameraConnector::GetPendingBuffer() {
    BufferPtr buffer = pendingBuffers.front();
    pendingBuffers.pop_front();
    return buffer;
}
void CameraConnector::DistributeImage(const Vireon::Image&) {}
void CameraConnector::SetEventQueueSize(const std::string&, std::uint32_t) {}
void CameraConnector::LogFeature(const std::string&) {}

std::shared_ptr<FeatureListInternal> CameraConnector::GetFeatureList() {
    boost::lock_guard<boost::mutex> lock(stateMutex);
    return featureList;
}
std::shared_ptr<FeatureListInternal> CameraConnector::GetRuntimeInfoList() {
    boost::lock_guard<boost::mutex> lock(stateMutex);
    return runtimeInfoList;
}
std::shared_ptr<Vireon::ZylStringList> CameraConnector::GetAvailableChunks() {
    boost::lock_guard<boost::mutex> lock(stateMutex);
    return chunkList;
}
std::shared_ptr<Vireon::ZylStringList> CameraConnector::GetAvailableEvents() {
    boost::lock_guard<boost::mutex> lock(stateMutex);
    return eventList;
}
std::shared_ptr<Vireon::ZylStringList> CameraConnector::GetEnabledEvents() { return enabledEventList; }

bool CameraConnector::StartAcquisition() { return false; }
bool CameraConnector::StopAcquisition() { return false; }
void CameraConnector::AddRuntimeInfo(const std::string&, TARVEX2::INode*) {}
