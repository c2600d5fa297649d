// Firmware update of a simulated device. The update itself comes with the firmware issue; until
// then the object can be made (every connection makes one) and its operations raise.
#include "tarvex2/FirmwareUpdate.h"

#include "core/Faults.h"
#include "tarvex2/Exceptions.h"

namespace TARVEX2 {

using namespace Exceptions;

namespace detail {
class FirmwareUpdateImpl {
public:
    Device* device = nullptr;
};
} // namespace detail

namespace {
[[noreturn]] void Missing(const char* call) { throw NotImplementedException("firmware update is not offered", call); }
} // namespace

GenericFirmwareUpdateProgress::~GenericFirmwareUpdateProgress() = default;
void GenericFirmwareUpdateProgress::CurrentUpdateStep(String) {}
void GenericFirmwareUpdateProgress::UpdateProgress(double) {}
void GenericFirmwareUpdateProgress::EstimatedTotalUpdateDuration(uint32_t) {}

GenericFirmwareUpdate::GenericFirmwareUpdate(Device* device) : impl_(new detail::FirmwareUpdateImpl)
{
    TARVEX2_ENTER("GenericFirmwareUpdate::GenericFirmwareUpdate", "");
    if (!device) {
        delete impl_;
        throw InvalidArgumentException("null device", "GenericFirmwareUpdate::GenericFirmwareUpdate");
    }
    impl_->device = device;
}

GenericFirmwareUpdate::~GenericFirmwareUpdate() { delete impl_; }
void GenericFirmwareUpdate::EnableUpdateMode(bool) { Missing("GenericFirmwareUpdate::EnableUpdateMode"); }
void GenericFirmwareUpdate::DisableUpdateMode() { Missing("GenericFirmwareUpdate::DisableUpdateMode"); }
bool GenericFirmwareUpdate::IsLegacyUpdateDevice() { Missing("GenericFirmwareUpdate::IsLegacyUpdateDevice"); }
void GenericFirmwareUpdate::SetUpdateContainer(const String&) { Missing("GenericFirmwareUpdate::SetUpdateContainer"); }
uint32_t GenericFirmwareUpdate::GetUpdateCount() { Missing("GenericFirmwareUpdate::GetUpdateCount"); }
uint32_t GenericFirmwareUpdate::GetUpdateInfoCount(uint32_t) { Missing("GenericFirmwareUpdate::GetUpdateInfoCount"); }
String GenericFirmwareUpdate::GetUpdateInfoKey(uint32_t, uint32_t) { Missing("GenericFirmwareUpdate::GetUpdateInfoKey"); }
String GenericFirmwareUpdate::GetUpdateInfoValue(uint32_t, uint32_t) { Missing("GenericFirmwareUpdate::GetUpdateInfoValue"); }
String GenericFirmwareUpdate::GetDeviceFirmwareVersion(uint32_t) { Missing("GenericFirmwareUpdate::GetDeviceFirmwareVersion"); }
void GenericFirmwareUpdate::StartUpdate(uint32_t, GenericFirmwareUpdateProgress*) { Missing("GenericFirmwareUpdate::StartUpdate"); }

} // namespace TARVEX2
