// Firmware update of a simulated device.
//
// An update container is a JSON file: {"updates": [{"Description": "...", "Version": "2.0.0",
// "models": ["HL-U3-M640"], ...more text keys}]}. Every text key of an update is one piece of update
// information, in file order; "models" (optional) lists the models the update fits.
#include "tarvex2/FirmwareUpdate.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/Faults.h"
#include "nodes/NodeImpl.h"
#include "tarvex2/Exceptions.h"
#include "world/World.h"

namespace TARVEX2 {

using namespace Exceptions;

namespace detail {

class FirmwareUpdateImpl {
public:
    struct Update {
        std::vector<std::pair<std::string, std::string>> info;
        std::vector<std::string> models;
        std::string version;
    };
    DeviceImpl* device = nullptr;
    std::mutex mutex;
    bool containerSet = false;
    std::vector<Update> updates;

    void RequireUpdateMode(const char* call) const
    {
        if (!device->firmwareUpdateMode)
            throw AccessDeniedException("the device is not in update mode", call);
    }
    const Update& At(uint32_t index, const char* call) const
    {
        if (!containerSet)
            throw NotInitializedException("no update container set", call);
        if (index >= updates.size())
            throw OutOfRangeException("no update " + std::to_string(index), call);
        return updates[index];
    }
};

} // namespace detail

#define FW_ENTER(op) TARVEX2_ENTER("GenericFirmwareUpdate::" op, impl_->device->Id())

GenericFirmwareUpdateProgress::~GenericFirmwareUpdateProgress() = default;
void GenericFirmwareUpdateProgress::CurrentUpdateStep(String) {}
void GenericFirmwareUpdateProgress::UpdateProgress(double) {}
void GenericFirmwareUpdateProgress::EstimatedTotalUpdateDuration(uint32_t) {}

GenericFirmwareUpdate::GenericFirmwareUpdate(Device* device)
{
    TARVEX2_ENTER("GenericFirmwareUpdate::GenericFirmwareUpdate", device ? detail::DeviceImpl::Of(device)->Id() : "");
    if (!device)
        throw InvalidArgumentException("null device", "GenericFirmwareUpdate::GenericFirmwareUpdate");
    impl_ = new detail::FirmwareUpdateImpl;
    impl_->device = detail::DeviceImpl::Of(device);
}

GenericFirmwareUpdate::~GenericFirmwareUpdate() { delete impl_; }

void GenericFirmwareUpdate::EnableUpdateMode(bool flag)
{
    FW_ENTER("EnableUpdateMode");
    impl_->device->EnsureUsable("GenericFirmwareUpdate::EnableUpdateMode");
    // Only reported: the simulated update runs the same with either flag.
    impl_->device->firmwareUpdateModeFlag = flag;
    impl_->device->firmwareUpdateMode = true;
}

void GenericFirmwareUpdate::DisableUpdateMode()
{
    FW_ENTER("DisableUpdateMode");
    impl_->device->firmwareUpdateMode = false;
}

bool GenericFirmwareUpdate::IsLegacyUpdateDevice()
{
    FW_ENTER("IsLegacyUpdateDevice");
    return false;
}

void GenericFirmwareUpdate::SetUpdateContainer(const String& path)
{
    FW_ENTER("SetUpdateContainer");
    std::ifstream in(path.str(), std::ios::binary);
    if (!in)
        throw InvalidArgumentException("cannot read update container '" + path.str() + "'",
                                       "GenericFirmwareUpdate::SetUpdateContainer");
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<detail::FirmwareUpdateImpl::Update> updates;
    try {
        const auto root = nlohmann::ordered_json::parse(text.str());
        for (const auto& u : root.at("updates")) {
            detail::FirmwareUpdateImpl::Update update;
            for (auto it = u.begin(); it != u.end(); ++it) {
                if (it.key() == "models")
                    update.models = it.value().get<std::vector<std::string>>();
                else
                    update.info.emplace_back(it.key(), it.value().get<std::string>());
                if (it.key() == "Version")
                    update.version = it.value().get<std::string>();
            }
            updates.push_back(std::move(update));
        }
    } catch (const nlohmann::json::exception& e) {
        throw InvalidArgumentException(std::string("malformed update container: ") + e.what(),
                                       "GenericFirmwareUpdate::SetUpdateContainer");
    }
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->updates = std::move(updates);
    impl_->containerSet = true;
}

uint32_t GenericFirmwareUpdate::GetUpdateCount()
{
    FW_ENTER("GetUpdateCount");
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->containerSet)
        throw NotInitializedException("no update container set", "GenericFirmwareUpdate::GetUpdateCount");
    return static_cast<uint32_t>(impl_->updates.size());
}

uint32_t GenericFirmwareUpdate::GetUpdateInfoCount(uint32_t index)
{
    FW_ENTER("GetUpdateInfoCount");
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return static_cast<uint32_t>(impl_->At(index, "GenericFirmwareUpdate::GetUpdateInfoCount").info.size());
}

String GenericFirmwareUpdate::GetUpdateInfoKey(uint32_t index, uint32_t infoIndex)
{
    FW_ENTER("GetUpdateInfoKey");
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto& info = impl_->At(index, "GenericFirmwareUpdate::GetUpdateInfoKey").info;
    if (infoIndex >= info.size())
        throw OutOfRangeException("no update information " + std::to_string(infoIndex),
                                  "GenericFirmwareUpdate::GetUpdateInfoKey");
    return info[infoIndex].first;
}

String GenericFirmwareUpdate::GetUpdateInfoValue(uint32_t index, uint32_t infoIndex)
{
    FW_ENTER("GetUpdateInfoValue");
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto& info = impl_->At(index, "GenericFirmwareUpdate::GetUpdateInfoValue").info;
    if (infoIndex >= info.size())
        throw OutOfRangeException("no update information " + std::to_string(infoIndex),
                                  "GenericFirmwareUpdate::GetUpdateInfoValue");
    return info[infoIndex].second;
}

String GenericFirmwareUpdate::GetDeviceFirmwareVersion(uint32_t)
{
    FW_ENTER("GetDeviceFirmwareVersion");
    detail::DeviceImpl* device = impl_->device;
    std::lock_guard<std::recursive_mutex> lock(device->remoteContext.mutex);
    detail::NodeImpl* node = device->remote.Find("DeviceFirmwareVersion");
    return node ? node->Current().s : device->Spec().firmwareVersion;
}

void GenericFirmwareUpdate::StartUpdate(uint32_t index, GenericFirmwareUpdateProgress* progress)
{
    FW_ENTER("StartUpdate");
    impl_->RequireUpdateMode("GenericFirmwareUpdate::StartUpdate");
    impl_->device->EnsureUsable("GenericFirmwareUpdate::StartUpdate");
    detail::FirmwareUpdateImpl::Update update;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        update = impl_->At(index, "GenericFirmwareUpdate::StartUpdate");
    }
    const std::string model = impl_->device->Spec().model;
    if (!update.models.empty() && std::find(update.models.begin(), update.models.end(), model) == update.models.end())
        throw InvalidArgumentException("update " + std::to_string(index) + " does not fit model " + model,
                                       "GenericFirmwareUpdate::StartUpdate");
    if (progress) {
        progress->EstimatedTotalUpdateDuration(3);
        for (const char* step : {"Erase", "Write", "Verify"}) {
            progress->CurrentUpdateStep(step);
            for (int percent = 0; percent <= 100; percent += 50)
                progress->UpdateProgress(percent);
        }
    }
    detail::DeviceImpl* device = impl_->device;
    std::lock_guard<std::recursive_mutex> lock(device->remoteContext.mutex);
    if (detail::NodeImpl* node = device->remote.Find("DeviceFirmwareVersion")) {
        detail::NodeValue v = node->Current();
        v.s = update.version;
        node->SetRaw(v);
    }
    ++device->firmwareUpdates;
}

} // namespace TARVEX2
