// Firmware update of a simulated device.
//
// An update container is a JSON file: {"updates": [{"Description": "...", "Version": "2.0.0",
// "models": ["HL-U3-M640"], ...more text keys}]}. Every text key of an update is one piece of update
// information, in file order; "Version" is required; "models" (optional) lists the models the update
// fits.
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

// Per-object state of a GenericFirmwareUpdate: the device it works on, the parsed updates of the
// last container read, and a mutex that guards only those updates, not the device's fields.
class FirmwareUpdateImpl {
public:
    // One update of the container: its text keys as key/value pairs in file order, the models it
    // fits (empty fits every model) and its "Version" value.
    struct Update {
        std::vector<std::pair<std::string, std::string>> info;
        std::vector<std::string> models;
        std::string version;
    };
    DeviceImpl* device = nullptr;
    std::mutex mutex;
    // False until a container has been read; queries before that throw NotInitializedException
    // rather than report zero updates.
    bool containerSet = false;
    std::vector<Update> updates;

    void RequireUpdateMode(const char* call) const
    {
        if (!device->firmwareUpdateMode)
            throw AccessDeniedException("the device is not in update mode", call);
    }
    // Callers hold mutex. The container check comes first, so index 0 with no container gives
    // NotInitialized, while index 2 of a two-update container gives OutOfRange.
    const Update& At(uint32_t index, const char* call) const
    {
        if (!containerSet)
            throw NotInitializedException("no update container set", call);
        if (index >= updates.size())
            throw OutOfRangeException("no update " + std::to_string(index), call);
        return updates[index];
    }
};

namespace {

using Json = nlohmann::ordered_json;
using Update = FirmwareUpdateImpl::Update;

// Refusals name the file and the key in the container's terms; the JSON library's texts would
// tell the reader nothing about the container.
[[noreturn]] void Refuse(const std::string& path, const std::string& reason)
{
    throw InvalidArgumentException("update container '" + path + "': " + reason,
                                   "GenericFirmwareUpdate::SetUpdateContainer");
}

// A key as it stands in the file, quoted and escaped.
std::string Quoted(const std::string& key) { return Json(key).dump(); }

// Turns one element of "updates" into an Update; index only names the element in refusals, as in
// "update 3".
Update ParseUpdate(const Json& json, const std::string& path, std::size_t index)
{
    const std::string at = "update " + std::to_string(index);
    if (!json.is_object())
        Refuse(path, at + " must be an object");
    Update update;
    bool versioned = false;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string where = Quoted(it.key()) + " of " + at;
        // "models" must be an array of strings and is kept apart from the information list, so it
        // is never reported as an info key.
        if (it.key() == "models") {
            const auto isString = [](const Json& model) { return model.is_string(); };
            if (!it->is_array() || !std::all_of(it->begin(), it->end(), isString))
                Refuse(path, where + " must be an array of strings");
            update.models = it->get<std::vector<std::string>>();
            continue;
        }
        if (!it->is_string())
            Refuse(path, where + " must be a string");
        // Every other key must hold a string and becomes one info entry; "Version" is listed there
        // as well as kept as the version.
        update.info.emplace_back(it.key(), it->get<std::string>());
        if (it.key() == "Version") {
            update.version = it->get<std::string>();
            versioned = true;
        }
    }
    // The version becomes the device's "DeviceFirmwareVersion", which callers read as a C string.
    if (!versioned)
        Refuse(path, at + " has no \"Version\"");
    // Checked after the loop, so that "Version": "" fails with its own message rather than as a
    // missing key.
    if (update.version.empty())
        Refuse(path, "\"Version\" of " + at + " must not be empty");
    if (update.version.find('\0') != std::string::npos)
        Refuse(path, "\"Version\" of " + at + " must not contain a NUL character");
    return update;
}

std::vector<Update> ParseContainer(const std::string& text, const std::string& path)
{
    Json root;
    try {
        // The ordered JSON type keeps keys in file order, which is what makes the info entries
        // follow the file.
        root = Json::parse(text);
    } catch (const Json::parse_error& e) {
        // e.byte is the parser's byte position, so the refusal points into the file.
        Refuse(path, "not valid JSON at byte " + std::to_string(e.byte));
    } catch (const Json::out_of_range&) {
        // The reader refuses numbers beyond a double ("1e999").
        Refuse(path, "a number in it is out of range");
    } catch (const Json::exception&) {
        Refuse(path, "not readable as JSON");
    }
    if (!root.is_object())
        Refuse(path, "the top level must be an object with \"updates\"");
    const auto list = root.find("updates");
    if (list == root.end())
        Refuse(path, "the top level has no \"updates\"");
    if (!list->is_array())
        Refuse(path, "\"updates\" must be an array");
    std::vector<Update> updates;
    // An empty "updates" array is accepted and gives a container with zero updates.
    for (std::size_t i = 0; i < list->size(); ++i)
        updates.push_back(ParseUpdate((*list)[i], path, i));
    return updates;
}

} // namespace

} // namespace detail

// Counts each call under "GenericFirmwareUpdate::<op>" with the device id as object, and lets an
// armed failure or slow-down hit it before any work is done.
#define FW_ENTER(op) TARVEX2_ENTER("GenericFirmwareUpdate::" op, impl_->device->Id())

// The base progress receiver ignores every report, so a subclass overrides only the reports it
// needs.
GenericFirmwareUpdateProgress::~GenericFirmwareUpdateProgress() = default;
void GenericFirmwareUpdateProgress::CurrentUpdateStep(String) {}
void GenericFirmwareUpdateProgress::UpdateProgress(double) {}
void GenericFirmwareUpdateProgress::EstimatedTotalUpdateDuration(uint32_t) {}

GenericFirmwareUpdate::GenericFirmwareUpdate(Device* device)
{
    // Counted before the null check, with an empty object for a null device, so even a refused
    // construction shows in the call counts.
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
    // Opened in binary mode so the bytes reach the parser unchanged; a path that cannot be opened
    // fails before any parsing.
    std::ifstream in(path.str(), std::ios::binary);
    if (!in)
        throw InvalidArgumentException("cannot read update container '" + path.str() + "'",
                                       "GenericFirmwareUpdate::SetUpdateContainer");
    std::ostringstream text;
    text << in.rdbuf();
    // Parsed before the lock is taken; a refused container throws here and leaves the previous
    // updates and containerSet untouched.
    std::vector<detail::FirmwareUpdateImpl::Update> updates = detail::ParseContainer(text.str(), path.str());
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

// The index is ignored: the version is the device's, taken from its "DeviceFirmwareVersion" node
// when the remote map has one, otherwise from the spec the device was built with.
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
    // Update mode is checked before EnsureUsable, so without update mode the call fails with
    // AccessDeniedException whatever the device's state.
    impl_->RequireUpdateMode("GenericFirmwareUpdate::StartUpdate");
    impl_->device->EnsureUsable("GenericFirmwareUpdate::StartUpdate");
    detail::FirmwareUpdateImpl::Update update;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Copied out so that the lock is released before the progress callbacks run; a callback
        // that called GetUpdateCount would otherwise deadlock on this non-recursive mutex.
        update = impl_->At(index, "GenericFirmwareUpdate::StartUpdate");
    }
    const std::string model = impl_->device->Spec().model;
    // An empty models list fits every model; otherwise the spec model must match exactly, so
    // "HL-Cam" against ["HL-U3-M640"] is refused.
    if (!update.models.empty() && std::find(update.models.begin(), update.models.end(), model) == update.models.end())
        throw InvalidArgumentException("update " + std::to_string(index) + " does not fit model " + model,
                                       "GenericFirmwareUpdate::StartUpdate");
    if (progress) {
        // The reported duration is a fixed 3. Each of the three steps then reports 0, 50 and 100,
        // nine UpdateProgress calls in all, and all of them come before the version changes.
        progress->EstimatedTotalUpdateDuration(3);
        for (const char* step : {"Erase", "Write", "Verify"}) {
            progress->CurrentUpdateStep(step);
            for (int percent = 0; percent <= 100; percent += 50)
                progress->UpdateProgress(percent);
        }
    }
    detail::DeviceImpl* device = impl_->device;
    // Taken as the remote node map's lock, so the version write does not race readers such as
    // GetDeviceFirmwareVersion.
    std::lock_guard<std::recursive_mutex> lock(device->remoteContext.mutex);
    if (detail::NodeImpl* node = device->remote.Find("DeviceFirmwareVersion")) {
        detail::NodeValue v = node->Current();
        v.s = update.version;
        node->SetRaw(v);
    }
    // Counted even when the remote map has no version node; in that case the reported version
    // stays the spec's.
    ++device->firmwareUpdates;
}

} // namespace TARVEX2
