/*
 * Implements the CamFile record. Each constructor holds the connector through PendingGiveBacks,
 * and the destructor releases that hold. UpdateFileList refills the names from the camera's
 * "FileSelector" feature.
 */
#include "camera/CamFileData.h"

#include "camera/PendingGiveBacks.h"
#include "core/lifecycle/ForkGate.h"
#include "tarvex2/tarvex2.h"

CamFileData::CamFileData(std::shared_ptr<CameraConnector> connector)
    : connector(std::move(connector)), checker(std::make_shared<AvailabilityChecker>(this->connector)) {
    PendingGiveBacks::Hold(*this->connector);
}

CamFileData::CamFileData(const CamFileData& other) : connector(other.connector), checker(other.checker) {
    ForkGate::Check();  // the state lock may be held by a thread that a child of fork does not have
    PendingGiveBacks::Hold(*connector);
    fileNames = other.FileNames();  // this object is not shared yet
}

std::vector<Vireon::ZylString> CamFileData::FileNames() const {
    ScopedLock<OwnedMutex> lock(connector->stateMutex);
    return fileNames;
}

CamFileData::~CamFileData() { PendingGiveBacks::Release(*connector); }

void CamFileData::UpdateFileList(TARVEX2::Device* device) {
    // Cleared first, so an early return or a caught failure leaves only the names read so far.
    fileNames.clear();
    try {
        TARVEX2::NodeMap* nodes = device->GetRemoteNodeList();
        if (!nodes->GetNodePresent("FileSelector")) {
            return;
        }
        TARVEX2::Node* selector = nodes->GetNode("FileSelector");
        if (!selector->IsReadable()) {
            return;
        }
        // A selector that cannot be written offers only its current value, which becomes the
        // single file name.
        if (!selector->IsWriteable()) {
            fileNames.emplace_back(selector->GetValue().c_str());
            return;
        }
        TARVEX2::NodeMap* entries = selector->GetEnumNodeList();
        // Each readable enum entry names one file; entries that cannot be read are skipped.
        for (auto it = entries->begin(); it != entries->end(); ++it) {
            if (it->IsReadable()) {
                fileNames.emplace_back(it->GetName().c_str());
            }
        }
    } catch (const TARVEX2::Exceptions::IException& e) {
        VIREON_TRACE(3, Label(), "CamFileData::UpdateFileList", this, e.GetDescription().str());
    }
}
