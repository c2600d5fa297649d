#include "camera/CamData.h"

#include "vireon/ImageInfo.h"

// First cut: state queries are real; connecting arrives with discovery.

CamData::CamData() : connection(std::make_shared<CameraConnector>()) {}

CamData::~CamData() = default;

void CamData::Connect(const std::string&) {}

bool CamData::IsConnected() const { return connection->connected; }

void CamData::Disconnect() { connection->Disconnect(); }

bool CamData::IsOnline() const {
    boost::lock_guard<boost::mutex> lock(connection->stateMutex);
    return connection->online;
}

std::uint64_t CamData::GetOfflineCount() const {
    boost::lock_guard<boost::mutex> lock(connection->stateMutex);
    return connection->offlineCount;
}

void CamData::Init(TARVEX2::Device* device) { connection->Connect(device); }

bool CamData::IsUpdateMode() const {
    boost::lock_guard<boost::mutex> lock(connection->stateMutex);
    return connection->updateMode;
}

void CamData::CheckAvailability(const char*, const void*) const {}

const TARVEX2::ImageInfo* CamData::GetImageInfo(std::uint32_t, TARVEX2::SegmentInfo&) { return nullptr; }

std::uint32_t CamData::GetImagesPerBuffer(TARVEX2::SegmentInfo&) { return 0; }

Vireon::ImageInfo CamData::GetImageInfoValue(TARVEX2::SegmentInfo&, const TARVEX2::ImageInfo*) { return {}; }
