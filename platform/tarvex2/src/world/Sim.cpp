// The control API of the simulated world.
#include "tarvex2/sim.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/Faults.h"
#include "world/FileAccess.h"
#include "world/World.h"

namespace TARVEX2::Sim {

using detail::DeviceImpl;
using detail::NodeImpl;
using detail::World;

// Reset only retires everything and builds nothing, leaving an empty world. LoadDefault and
// LoadJson retire and then build.
void ResetWorld() { World::Get().Reset(); }
void LoadDefaultWorld() { World::Get().LoadDefault(); }
void LoadWorldJson(const std::string& json) { World::Get().LoadJson(json); }

// The file's path is passed along as the source of the JSON text.
void LoadWorldFile(const std::string& path) { World::Get().LoadJson(detail::ReadWorldFile(path), path); }

// Returns the path the producer ended up with, which World::AddProducer fills in when the spec
// leaves it empty.
std::string AddProducer(const ProducerSpec& spec) { return World::Get().AddProducer(spec)->Spec().path; }

std::string AddInterface(const std::string& producerPath, const InterfaceSpec& spec)
{
    // Returns the interface id, which World::AddInterface generates when the spec leaves it empty.
    return World::Get().AddInterface(producerPath, spec)->Spec().id;
}

std::string AddDevice(const std::string& interfaceId, const DeviceSpec& spec)
{
    // Returns the device id, which World::AddDevice derives from vendor and serial when the spec
    // leaves it empty.
    return World::Get().AddDevice(interfaceId, spec)->Id();
}

Device* FindDevice(const std::string& deviceId)
{
    // An unknown id gives null rather than an exception. Only the first match whose interface is
    // not retired is returned.
    DeviceImpl* device = World::Get().FindDevice(deviceId);
    return device ? device->Facade() : nullptr;
}

namespace {
// Collects every device sharing the id, since twins reached through several producers share one
// id, so control calls act on each twin. An id with no match throws.
std::vector<DeviceImpl*> Devices(const std::string& id)
{
    auto devices = World::Get().FindDevices(id);
    if (devices.empty())
        throw std::invalid_argument("unknown device '" + id + "'");
    return devices;
}

NodeImpl& FindNode(const std::string& deviceId, const std::string& name, NodeScope scope)
{
    // Unlike Devices, this resolves a single device, the first match, so node reads and writes
    // touch only that twin. The scope picks the remote node store or the module store.
    DeviceImpl* device = World::Get().RequireDevice(deviceId);
    detail::NodeStore& store = scope == NodeScope::Remote ? device->remote : device->module;
    NodeImpl* node = store.Find(name);
    if (!node)
        throw std::invalid_argument("device '" + deviceId + "' has no node '" + name + "'");
    return *node;
}
} // namespace

void Unplug(const std::string& deviceId)
{
    // DeviceImpl ignores an Unplug of a device already unplugged or retired, so repeating the call
    // is harmless.
    for (DeviceImpl* d : Devices(deviceId))
        d->Unplug();
}

void Replug(const std::string& deviceId)
{
    for (DeviceImpl* d : Devices(deviceId))
        d->Replug();
}

// Reports only the first twin's state.
bool IsPlugged(const std::string& deviceId) { return World::Get().RequireDevice(deviceId)->Plugged(); }

void SetOpenedByOther(const std::string& deviceId, bool opened)
{
    for (DeviceImpl* d : Devices(deviceId))
        d->SetOpenedByOther(opened);
}

void SetDiscoveryDelay(const std::string& deviceId, unsigned delayMs)
{
    for (DeviceImpl* d : Devices(deviceId))
        d->SetDiscoveryDelay(delayMs);
}

void FireDeviceEvent(const std::string& deviceId, const std::string& name, uint64_t id, uint64_t timestamp,
                     const std::vector<unsigned char>& data)
{
    const auto event = detail::EventAccess::MakeDeviceEvent(name, id, timestamp, data);
    // The event is built once and the same event is fired on every twin.
    for (DeviceImpl* d : Devices(deviceId))
        d->events.Fire(event);
}

uint64_t DeliveredDeviceEvents(const std::string& deviceId)
{
    uint64_t total = 0;
    // The delivered counts are summed across all twins.
    for (DeviceImpl* d : Devices(deviceId))
        total += d->events.Delivered();
    return total;
}

void SetNodeAccessMode(const std::string& deviceId, const std::string& node, const std::string& mode, NodeScope scope)
{
    // An empty mode skips validation. On a node it clears the override; on an entry it makes the
    // entry available.
    if (!mode.empty())
        if (const std::string refusal = detail::AccessModeRefusal(mode); !refusal.empty())
            throw std::invalid_argument(refusal);
    // "Enumeration/Entry" form. An entry only has an available flag: empty, "RW" and "RO" set it,
    // while "WO", "NA" and "NI" clear it.
    const auto slash = node.find('/');
    if (slash != std::string::npos) {
        NodeImpl& enumeration = FindNode(deviceId, node.substr(0, slash), scope);
        NodeImpl* entry = enumeration.EntryByName(node.substr(slash + 1));
        if (!entry)
            throw std::invalid_argument("no entry '" + node + "'");
        std::lock_guard<std::recursive_mutex> lock(entry->Context().mutex);
        entry->available = mode.empty() || mode == "RW" || mode == "RO";
        return;
    }
    NodeImpl& n = FindNode(deviceId, node, scope);
    std::lock_guard<std::recursive_mutex> lock(n.Context().mutex);
    // The override is stored as given, and an empty mode removes it.
    n.accessOverride = mode;
}

void SetNodeValue(const std::string& deviceId, const std::string& node, const std::string& value, NodeScope scope)
{
    NodeImpl& n = FindNode(deviceId, node, scope);
    std::lock_guard<std::recursive_mutex> lock(n.Context().mutex);
    // Every access restriction is saved and then lifted, so the control API can write even a
    // read-only, streaming-locked or dynamically restricted node.
    const std::string savedOverride = n.accessOverride.str();
    const std::string savedBase = n.baseAccess;
    const bool savedLock = n.lockedWhileStreaming;
    auto savedDynamic = n.dynamicAccess;
    n.accessOverride.clear();
    n.baseAccess = "RW";
    n.lockedWhileStreaming = false;
    n.dynamicAccess = nullptr;
    // The destructor restores the saved access state even when WriteText throws, for example on
    // text the node cannot parse.
    struct Restore {
        NodeImpl& n;
        std::string o, b;
        bool l;
        decltype(n.dynamicAccess) d;
        ~Restore()
        {
            n.accessOverride = o;
            n.baseAccess = b;
            n.lockedWhileStreaming = l;
            n.dynamicAccess = d;
        }
    } restore{n, savedOverride, savedBase, savedLock, savedDynamic};
    n.WriteText(value);
}

std::string GetNodeValue(const std::string& deviceId, const std::string& node, NodeScope scope)
{
    NodeImpl& n = FindNode(deviceId, node, scope);
    std::lock_guard<std::recursive_mutex> lock(n.Context().mutex);
    return n.ValueText();
}

void AddNode(const std::string& deviceId, const NodeSpec& spec)
{
    // The spec is applied to each twin's remote map under that device's remote node mutex. Because
    // ApplyNodeSpec defines and links in one step, the spec may link only to nodes that already
    // exist.
    for (DeviceImpl* d : Devices(deviceId)) {
        std::lock_guard<std::recursive_mutex> lock(d->remoteContext.mutex);
        detail::ApplyNodeSpec(d->remote, spec);
    }
}

StackReport GetStackReport(const std::string& deviceId)
{
    DeviceImpl* device = World::Get().RequireDevice(deviceId);
    // The report is copied under the remote node mutex, so its fields come from one consistent
    // moment.
    std::lock_guard<std::recursive_mutex> lock(device->remoteContext.mutex);
    const detail::StackLog& s = device->stack;
    StackReport report;
    report.started = s.stacksStarted;
    report.active = s.active;
    report.lastReplace = s.lastReplace;
    report.lastCommitted = s.lastCommitted;
    report.lastCancelled = s.lastCancelled;
    report.lastWrites = s.lastWrites;
    return report;
}

void FailCall(const std::string& call, int times, const std::string& object)
{
    // Arms a failure for the named call, limited by `times` and `object`, in the process-wide
    // fault registry.
    detail::Faults::Instance().Arm(call, times, object);
}

void SlowCall(const std::string& call, uint32_t delayMs, int times, const std::string& object, bool callingThreadOnly)
{
    detail::Faults::Instance().ArmSlowDown(call, std::chrono::milliseconds(delayMs), times, object, callingThreadOnly);
}

// Clears the armed failures and slow-downs; call counts are reset separately by ResetCallCounts.
void ClearFaults() { detail::Faults::Instance().Clear(); }

uint64_t CallCount(const std::string& call, const std::string& object)
{
    return detail::Faults::Instance().Count(call, object);
}

void ResetCallCounts() { detail::Faults::Instance().ResetCounts(); }

} // namespace TARVEX2::Sim

#include "stream/Stream.h"

namespace TARVEX2::Sim {

void SetFrameSource(const std::string& deviceId, FrameSource source)
{
    // The frame source is set on every twin's stream set.
    for (detail::DeviceImpl* d : Devices(deviceId))
        d->streams->SetSource(source);
}

void SetBufferLayout(const std::string& deviceId, const std::vector<uint32_t>& imagesPerSegment)
{
    for (detail::DeviceImpl* d : Devices(deviceId))
        d->streams->SetLayout(imagesPerSegment);
}

void SetPayloadPadding(const std::string& deviceId, uint64_t bytes)
{
    for (detail::DeviceImpl* d : Devices(deviceId))
        d->streams->SetPayloadPadding(bytes);
}

bool PushFrame(const std::string& deviceId, const FrameSpec& frame)
{
    bool pushed = false;
    for (detail::DeviceImpl* d : Devices(deviceId))
        pushed = d->streams->Stream().Push(frame) || pushed;
    return pushed;
}

StreamReport GetStreamReport(const std::string& deviceId)
{
    // Reads the stream report of the first twin only.
    return detail::World::Get().RequireDevice(deviceId)->streams->Stream().Report();
}

} // namespace TARVEX2::Sim

namespace TARVEX2::Sim {

std::vector<unsigned char> GetCameraFile(const std::string& deviceId, const std::string& file)
{
    detail::DeviceImpl* device = detail::World::Get().RequireDevice(deviceId);
    std::lock_guard<std::recursive_mutex> lock(device->remoteContext.mutex);
    detail::FileStore::File* f = device->files->Find(file);
    if (!f)
        throw std::invalid_argument("device '" + deviceId + "' has no file '" + file + "'");
    // Returns a copy of the content, taken under the device's remote node mutex.
    return f->content;
}

void SetCameraFile(const std::string& deviceId, const std::string& file, const std::vector<unsigned char>& content)
{
    detail::DeviceImpl* device = detail::World::Get().RequireDevice(deviceId);
    std::lock_guard<std::recursive_mutex> lock(device->remoteContext.mutex);
    detail::FileStore::File* f = device->files->Find(file);
    if (!f)
        throw std::invalid_argument("device '" + deviceId + "' has no file '" + file + "'");
    // Oversized content is rejected before anything is assigned, so the file keeps its old
    // content.
    if (content.size() > f->maxSize)
        throw std::invalid_argument("content larger than the file's maximum size");
    f->content = content;
}

void SetFileAccessBehaviour(const std::string& deviceId, const FileAccessBehaviour& behaviour)
{
    // Checked once before any device is touched, so an oversized length changes no twin.
    if (behaviour.bufferLength > detail::kFileAccessBufferBytes)
        throw std::invalid_argument("\"FileAccessBuffer\" holds at most 256 bytes");
    for (detail::DeviceImpl* device : Devices(deviceId)) {
        std::lock_guard<std::recursive_mutex> lock(device->remoteContext.mutex);
        device->files->behaviour = behaviour;
        // When the device has a FileAccessBuffer node, its length follows the new buffer length.
        if (detail::NodeImpl* buffer = device->remote.Find("FileAccessBuffer"))
            buffer->length = behaviour.bufferLength;
    }
}

} // namespace TARVEX2::Sim

namespace TARVEX2::Sim {

FirmwareReport GetFirmwareReport(const std::string& deviceId)
{
    detail::DeviceImpl* device = detail::World::Get().RequireDevice(deviceId);
    FirmwareReport report;
    report.updateMode = device->firmwareUpdateMode;
    report.updateModeFlag = device->firmwareUpdateModeFlag;
    report.updatesApplied = device->firmwareUpdates;
    // The version is read as text through GetNodeValue, which takes the node's own lock.
    report.version = GetNodeValue(deviceId, "DeviceFirmwareVersion");
    return report;
}

} // namespace TARVEX2::Sim
