/*
 * Private state of a CamUpdate: the camera connector and its availability checker. Each
 * constructor calls PendingGiveBacks::Hold on the connector and the destructor calls Release, so
 * every copy counts as one more holder. Update-mode switches go straight to the connector. The
 * firmware updater is copied out under the connector's state lock and handed back as a shared_ptr,
 * so it stays usable even while the connector drops its own copy.
 */
#include "camera/CamUpdateData.h"

#include <boost/thread/lock_guard.hpp>

#include "camera/CameraConnector.h"
#include "camera/PendingGiveBacks.h"
#include "camera/TraceLine.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ZylException.h"
#include "vireon/ZylString.h"

CamUpdateData::CamUpdateData(std::shared_ptr<CameraConnector> connector)
    : connector(std::move(connector)), checker(std::make_shared<AvailabilityChecker>(this->connector)) {
    PendingGiveBacks::Hold(*this->connector);
}

CamUpdateData::CamUpdateData(const CamUpdateData& other)
    : connector(other.connector), checker(other.checker) {
    PendingGiveBacks::Hold(*connector);
}

CamUpdateData::~CamUpdateData() { PendingGiveBacks::Release(*connector); }

std::string CamUpdateData::Label() const { return connector->Label(); }

bool CamUpdateData::EnterUpdateMode() { return connector->EnableUpdateMode(); }

void CamUpdateData::LeaveUpdateMode() { connector->DisableUpdateMode(); }

std::shared_ptr<TARVEX2::GenericFirmwareUpdate> CamUpdateData::GetFirmwareUpdate(const char* method,
                                                                                 const void* object) const {
    std::shared_ptr<TARVEX2::GenericFirmwareUpdate> updater;
    {
        // Disconnect releases it under the same lock.
        ScopedLock<OwnedMutex> lock(connector->stateMutex);
        updater = connector->firmwareUpdate;
    }
    if (!updater) {
        RaiseTraced<Vireon::NoAccessException>("Device is not in update mode!", Label(), method, object);
    }
    return updater;
}

Vireon::ZylString CamUpdateData::GetUpdateInfo(std::uint32_t index, const std::string& key) const {
    std::shared_ptr<TARVEX2::GenericFirmwareUpdate> updater =
        GetFirmwareUpdate("CamUpdateData::GetUpdateInfo", this);
    try {
        // A library failure in the count, key or value calls becomes InvalidArgumentException. The
        // first matching key wins: with three entries whose keys at positions 1 and 2 both match,
        // the value at position 1 is returned.
        const std::uint32_t count = updater->GetUpdateInfoCount(index);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (updater->GetUpdateInfoKey(index, i).str() == key) {
                return Vireon::ZylString(updater->GetUpdateInfoValue(index, i).c_str());
            }
        }
        return Vireon::ZylString("");
    } catch (const TARVEX2::Exceptions::IException& e) {
        RaiseTraced<Vireon::InvalidArgumentException>(e.GetDescription().str(), Label(),
                                                      "CamUpdateData::GetUpdateInfo", this);
    }
}
