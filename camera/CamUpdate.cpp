/*
 * Public firmware-update front end of a camera. Each method checks the camera through the shared
 * availability checker, writes a level-2 "Called." trace line, then reaches the connector's
 * firmware updater through CallUpdater, which turns a consumer-library failure into the Vireon
 * exception chosen for that method. The updater exists only while the connector is in update mode;
 * outside it GetFirmwareUpdate raises NoAccessException. EnableUpdateMode enters the mode on the
 * connector before telling the updater, and DisableUpdateMode tells the updater before the
 * connector leaves and reopens the device.
 */
#include "vireon/CamUpdate.h"

#include <memory>
#include <string>

#include "camera/CamData.h"
#include "camera/CamUpdateData.h"
#include "camera/CameraConnector.h"
#include "camera/TraceLine.h"
#include "camera/UpdateProgressWrapper.h"
#include "core/BestEffort.h"
#include "tarvex2/tarvex2.h"
#include "vireon/CamUpdateCallback.h"
#include "vireon/ZylException.h"

namespace {

// Calls the firmware updater; a consumer-library failure becomes `Exception` with its
// description, after a level-4 line.
template <class Exception, class Call>
auto CallUpdater(const CamUpdateData& data, const char* method, const void* object, Call call) {
    // Taken before the try, so a camera outside update mode fails with GetFirmwareUpdate's
    // NoAccessException rather than with `Exception`. The shared_ptr keeps the updater alive for
    // the whole call even if Disconnect resets the connector's copy meanwhile.
    std::shared_ptr<TARVEX2::GenericFirmwareUpdate> updater = data.GetFirmwareUpdate(method, object);
    try {
        // The return type is deduced from `call`, so both void lambdas and value-returning ones go
        // through this one template.
        return call(*updater);
    } catch (const TARVEX2::Exceptions::IException& e) {
        RaiseTraced<Exception>(e.GetDescription().str(), data.Label(), method, object);
    }
}

// Runs in the constructor's member initializer, so a null camera is traced and raised before any
// member exists.
CamUpdateData* MakeCamUpdateData(CamData* camera, const void* object) {
    if (camera == nullptr) {
        RaiseTraced<Vireon::InvalidArgumentException>("CamUpdate constructor: cam_data is not a CamData object!",
                                                      "nullptr", "Vireon::CamUpdate::CamUpdate", object);
    }
    // CamUpdate owns this record and deletes it in its destructor or on assignment.
    return new CamUpdateData(camera->Connector());
}

}  // namespace

namespace Vireon {

#define UPDATE_CALLED(method) VIREON_TRACE(2, data->Label(), method, this, "Called.")

CamUpdate::CamUpdate(CamData* camera) : data(MakeCamUpdateData(camera, this)) {
    VIREON_TRACE(0, data->Label(), "Vireon::CamUpdate::CamUpdate", this, "Called.");
}

CamUpdate::CamUpdate(const CamUpdate& other) : data(new CamUpdateData(*other.data)) {
    VIREON_TRACE(0, data->Label(), "Vireon::CamUpdate::CamUpdate", this, "Called.");
}

CamUpdate& CamUpdate::operator=(const CamUpdate& other) {
    // Copy first: assigning an object to itself must not free what it copies from.
    std::unique_ptr<CamUpdateData> copy(new CamUpdateData(*other.data));
    // `previous` frees the old record only when the function returns, after `data` already points
    // to the copy; if the copy throws, the object is unchanged.
    std::unique_ptr<CamUpdateData> previous(data);
    data = copy.release();
    return *this;
}

CamUpdate::~CamUpdate() { delete data; }

CamUpdate& CamUpdate::EnableUpdateCallback(const CamUpdateCallback& callback) {
    constexpr const char* method = "Vireon::CamUpdate::EnableUpdateCallback";
    data->checker->CheckAccess(method, this);
    UPDATE_CALLED(method);
    // Hands the progress wrapper the caller's callback by address; StartUpdate later passes that
    // same wrapper to the updater as its progress sink.
    data->connector->updateProgress->SetUpdateCallback(&callback);
    return *this;
}

CamUpdate& CamUpdate::EnableUpdateMode(bool flag) {
    constexpr const char* method = "Vireon::CamUpdate::EnableUpdateMode";
    data->checker->CheckAccess(method, this);
    UPDATE_CALLED(method);
    // Stays false when the connector was in update mode already, so a refusal then does not leave
    // a mode that an earlier call entered.
    bool entered = false;
    try {
        // The connector first: it releases streaming and events before the device updates.
        entered = data->EnterUpdateMode();
    } catch (const TARVEX2::Exceptions::IException& e) {
        // Only consumer-library failures are converted here; Vireon exceptions from the connector,
        // such as not connected or offline, pass through unchanged.
        RaiseTraced<NoAccessException>(e.GetDescription().str(), data->Label(), method, this);
    }
    try {
        CallUpdater<NoAccessException>(*data, method, this, [&](TARVEX2::GenericFirmwareUpdate& updater) {
            updater.EnableUpdateMode(flag);
        });
    } catch (...) {
        // Refused: the camera leaves the update mode that this call entered and streams as before.
        if (entered) {
            // The refusal is what the caller learns; leaving goes as far as it can.
            BestEffort([this] { data->LeaveUpdateMode(); });
        }
        // Rethrows the updater's refusal with its original type.
        throw;
    }
    return *this;
}

CamUpdate& CamUpdate::DisableUpdateMode() {
    constexpr const char* method = "Vireon::CamUpdate::DisableUpdateMode";
    // An offline camera is let through: leaving opens its device again, also in a retry of a
    // leave whose re-open failed.
    data->checker->CheckConnected(method, this);
    UPDATE_CALLED(method);
    // The connector leaves update mode only when the updater did not throw; a failed re-open then
    // surfaces as the connector's NoAccessException.
    CallUpdater<NoAccessException>(*data, method, this,
                                   [](TARVEX2::GenericFirmwareUpdate& updater) { updater.DisableUpdateMode(); });
    data->LeaveUpdateMode();
    return *this;
}

bool CamUpdate::IsLegacyUpdateDevice() {
    constexpr const char* method = "Vireon::CamUpdate::IsLegacyUpdateDevice";
    data->checker->CheckAccess(method, this);
    UPDATE_CALLED(method);
    return CallUpdater<NoAccessException>(
        *data, method, this, [](TARVEX2::GenericFirmwareUpdate& updater) { return updater.IsLegacyUpdateDevice(); });
}

CamUpdate& CamUpdate::SetUpdateFile(ZylString file) {
    constexpr const char* method = "Vireon::CamUpdate::SetUpdateFile";
    data->checker->CheckAccessForUpdate(method, this);
    UPDATE_CALLED(method);
    CallUpdater<InvalidArgumentException>(*data, method, this, [&](TARVEX2::GenericFirmwareUpdate& updater) {
        updater.SetUpdateContainer(TARVEX2::String(file.c_str()));
    });
    return *this;
}

std::uint32_t CamUpdate::GetUpdateCount() {
    constexpr const char* method = "Vireon::CamUpdate::GetUpdateCount";
    data->checker->CheckAccessForUpdate(method, this);
    UPDATE_CALLED(method);
    // Unlike the other queries, a library failure here is traced at level 3 and reported as zero
    // updates instead of raised; a camera outside update mode still raises.
    std::shared_ptr<TARVEX2::GenericFirmwareUpdate> updater = data->GetFirmwareUpdate(method, this);
    try {
        return updater->GetUpdateCount();
    } catch (const TARVEX2::Exceptions::IException& e) {
        VIREON_TRACE(3, data->Label(), method, this, e.GetDescription().str());
        return 0;
    }
}

ZylString CamUpdate::GetUpdateDescription(std::uint32_t index) {
    constexpr const char* method = "Vireon::CamUpdate::GetUpdateDescription";
    data->checker->CheckAccessForUpdate(method, this);
    UPDATE_CALLED(method);
    // An update without a "Description" entry yields an empty string rather than an error.
    return data->GetUpdateInfo(index, "Description");
}

ZylString CamUpdate::GetUpdateFirmwareVersion(std::uint32_t index) {
    constexpr const char* method = "Vireon::CamUpdate::GetUpdateFirmwareVersion";
    data->checker->CheckAccessForUpdate(method, this);
    UPDATE_CALLED(method);
    return data->GetUpdateInfo(index, "Version");
}

ZylString CamUpdate::GetDeviceFirmwareVersion(std::uint32_t index) {
    constexpr const char* method = "Vireon::CamUpdate::GetDeviceFirmwareVersion";
    data->checker->CheckAccessForUpdate(method, this);
    UPDATE_CALLED(method);
    return CallUpdater<InvalidArgumentException>(*data, method, this, [&](TARVEX2::GenericFirmwareUpdate& updater) {
        return ZylString(updater.GetDeviceFirmwareVersion(index).c_str());
    });
}

CamUpdate& CamUpdate::StartUpdate(std::uint32_t index) {
    constexpr const char* method = "Vireon::CamUpdate::StartUpdate";
    data->checker->CheckAccessForUpdate(method, this);
    UPDATE_CALLED(method);
    // A raw pointer is enough: the wrapper belongs to the connector, which `data` holds for the
    // whole call.
    UpdateProgressWrapper* progress = data->connector->updateProgress.get();
    CallUpdater<InvalidArgumentException>(*data, method, this, [&](TARVEX2::GenericFirmwareUpdate& updater) {
        updater.StartUpdate(index, progress);
    });
    return *this;
}

}  // namespace Vireon
