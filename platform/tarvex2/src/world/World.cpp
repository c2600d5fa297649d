/*
 * Holds the simulated world: producers (SystemImpl), their interfaces (InterfaceImpl) and the
 * devices attached to them (DeviceImpl), all owned by one process-wide World and looked up by path
 * or id. A device keeps plugged, open, lost, retired and opened-by-other flags under stateMutex_.
 * Open, Close, Unplug, Replug and Retire move it between these states, and unplug and replug are
 * posted as plug-and-play events on its interface's bounded queue. Interfaces expose selector
 * nodes whose computed values read whichever device or subnet the selector currently points at.
 * Reset and each load retire every object and empty the system list, and lookups skip retired
 * objects.
 */
#include "world/World.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "nodes/NodeText.h"
#include "stream/StreamSet.h"
#include "world/FileAccess.h"
#include "tarvex2/Exceptions.h"

namespace TARVEX2::detail {

using namespace TARVEX2::Exceptions;

namespace {
uint32_t Ip(const std::string& text)
{
    int64_t v = 0;
    // Text that does not parse as an IPv4 address becomes 0.
    return ParseIpv4(text, v) ? static_cast<uint32_t>(v) : 0;
}
} // namespace

// ---------------------------------------------------------------- DeviceImpl

DeviceImpl::DeviceImpl(InterfaceImpl* parent, Sim::DeviceSpec spec)
    : memory(spec.memorySize), facade_(this), parent_(parent), spec_(std::move(spec))
{
    discoveryDelayMs_ = spec_.discoveryDelayMs;
    remoteContext.owner = spec_.id;
    // Remote nodes call back into the device: every use checks EnsureUsable, and the streaming
    // query reports whether any stream is grabbing. The module context gets only its owner.
    remoteContext.ensureReachable = [this] { EnsureUsable("remote node"); };
    remoteContext.isStreaming = [this] { return Streaming(); };
    remoteContext.stack = &stack;
    remoteContext.memory = &memory;
    moduleContext.owner = spec_.id;
    // Streams and files exist before the node builders run. The spec's own nodes are applied last,
    // so a spec entry of the same type can amend any built-in node or attach to it.
    streams = std::make_unique<StreamSet>(this);
    files = std::make_unique<FileStore>(spec_.files);
    BuildDeviceModule(*this);
    BuildStandardCamera(*this);
    BuildFileAccessNodes(*this);
    ApplyNodeSpecs(remote, spec_.nodes);
    // The node map holds them now; a world of many enumeration entries would keep each twice.
    spec_.nodes = {};
}

DeviceImpl::~DeviceImpl()
{
    // Streams are shut down and events unregistered in the destructor body, while the members they
    // use still exist.
    streams->Shutdown();
    events.Unregister();
}

bool DeviceImpl::IsOpen() const { return open_.load(); }
bool DeviceImpl::Usable() const { return open_.load() && !lost_.load() && plugged_.load(); }
bool DeviceImpl::Streaming() const { return streams->AnyGrabbing(); }

std::string DeviceImpl::AccessStatus() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Precedence: absent or retired gives "NoAccess", then this process's own open gives
    // "OpenReadWrite", then another opener gives "Busy", and otherwise the spec's status applies.
    // A device that is open but unplugged therefore reports "NoAccess".
    if (!plugged_ || retired_)
        return "NoAccess";
    if (open_ && !lost_)
        return "OpenReadWrite";
    if (openedByOther_)
        return "Busy";
    return spec_.accessStatus;
}

bool DeviceImpl::Reachable() const
{
    if (spec_.ip.empty())
        return true;
    const uint32_t ip = Ip(spec_.ip), mask = Ip(spec_.subnetMask);
    for (const Sim::SubnetSpec& subnet : parent_->Spec().subnets) {
        const uint32_t sip = Ip(subnet.ip), smask = Ip(subnet.mask);
        if ((sip & smask) == (ip & mask) && ip != sip)
            return true;
    }
    return false;
}

void DeviceImpl::EnsureUsable(const char* call) const
{
    // Unplugged or lost is reported before not-open, so a device lost while open raises
    // NotAvailableException.
    if (!plugged_.load() || lost_.load())
        throw NotAvailableException("device '" + spec_.id + "' is not reachable", call);
    if (!open_.load())
        throw NotInitializedException("device '" + spec_.id + "' is not open", call);
}

void DeviceImpl::Open()
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (retired_ || !plugged_)
        throw NotAvailableException("device '" + spec_.id + "' is not present", "Device::Open");
    // Opening a device that is already open and not lost does nothing. A lost device, whose open_
    // is still set, passes through the checks again, and success clears lost_.
    if (open_ && !lost_)
        return;
    // Busy means the spec's status says "Busy" or SetOpenedByOther was set. Only "RW" opens; "RO"
    // and "NoAccess" get AccessDeniedException.
    if (openedByOther_ || spec_.accessStatus == "Busy")
        throw ResourceInUseException("device '" + spec_.id + "' is opened by another application", "Device::Open");
    if (spec_.accessStatus != "RW")
        throw AccessDeniedException("device '" + spec_.id + "' has access status " + spec_.accessStatus, "Device::Open");
    if (!Reachable())
        throw NotAvailableException("device '" + spec_.id + "' has an IP configuration that cannot be reached",
                                    "Device::Open");
    lost_ = false;
    open_ = true;
}

void DeviceImpl::Close()
{
    {
        // The state lock is released before streams are closed and the node lock is taken. open_
        // is cleared only at the end, so until then the device still counts as open.
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (!open_)
            return;
    }
    streams->CloseAll();
    events.Unregister();
    {
        // Any pending stack is dropped under the remote node mutex that node writes use.
        std::lock_guard<std::recursive_mutex> nodeLock(remoteContext.mutex);
        stack.active = false;
        stack.entries.clear();
    }
    firmwareUpdateMode = false;
    std::lock_guard<std::mutex> lock(stateMutex_);
    open_ = false;
    lost_ = false;
}

void DeviceImpl::Unplug()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Only a real transition posts an event, so a repeated Unplug, or one on a retired device,
        // posts nothing. An open device becomes lost rather than closed, and open_ stays set until
        // Close.
        if (!plugged_ || retired_)
            return;
        plugged_ = false;
        if (open_)
            lost_ = true;
    }
    streams->DeviceLost();
    // Type 0 announces removal; Replug posts 1 for arrival.
    parent_->PostPnP(spec_.id, 0);
}

void DeviceImpl::Replug()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Replug leaves lost_ set, so a device lost while open stays unusable until it is closed
        // and opened again.
        if (plugged_ || retired_)
            return;
        plugged_ = true;
    }
    parent_->PostPnP(spec_.id, 1);
}

void DeviceImpl::Retire()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Retirement is permanent and posts no event: Unplug and Replug both return early for a
        // retired device.
        retired_ = true;
        plugged_ = false;
        if (open_)
            lost_ = true;
    }
    streams->DeviceLost();
}

void DeviceImpl::SetOpenedByOther(bool opened)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    openedByOther_ = opened;
}

std::string DeviceImpl::UserId() const
{
    // The remote DeviceUserID node's current value wins when that node exists, so writes to it
    // show here. Otherwise the spec's user id is used.
    if (NodeImpl* node = remote.Find("DeviceUserID"))
        return node->Current().s;
    return spec_.userId;
}

// ---------------------------------------------------------------- InterfaceImpl

InterfaceImpl::InterfaceImpl(SystemImpl* parent, const Sim::InterfaceSpec& spec)
    : facade_(this), parent_(parent), spec_(spec)
{
    context.owner = spec.id;
    BuildNodes();
}

void InterfaceImpl::Close()
{
    open_.store(false);
    // Unregistering also clears the queue and wakes pollers, which then return false.
    UnregisterPnP();
}

void InterfaceImpl::AttachDevice(DeviceImpl* device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    attached_.push_back(device);
}

std::vector<DeviceImpl*> InterfaceImpl::Attached() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return attached_;
}

void InterfaceImpl::RegisterPnP(int mode)
{
    if (mode != Events::EVENTMODE_POLLING && mode != Events::EVENTMODE_EVENT_HANDLER)
        throw InvalidArgumentException("unknown event mode " + std::to_string(mode), "Interface::RegisterPnPEvent");
    std::lock_guard<std::mutex> lock(mutex_);
    pnpMode_ = mode;
}

void InterfaceImpl::UnregisterPnP()
{
    std::lock_guard<std::mutex> lock(mutex_);
    pnpMode_ = 0;
    pnpQueue_.clear();
    pnpCv_.notify_all();
}

void InterfaceImpl::PostPnP(const std::string& deviceId, int type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing is queued while no event mode is registered. The queue holds at most 1024 events,
    // and the oldest is dropped to make room.
    if (pnpMode_ == 0)
        return;
    if (pnpQueue_.size() >= 1024)
        pnpQueue_.pop_front();
    pnpQueue_.push_back(EventAccess::MakePnPEvent(deviceId, type));
    pnpCv_.notify_all();
}

bool InterfaceImpl::PollPnP(Events::PnPEvent* event, uint64_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (pnpMode_ == 0)
        throw NotInitializedException("plug-and-play events are not registered", "Interface::GetPnPEvent");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Waits until an event arrives, unregistering wakes the wait, or timeoutMs passes. Timeout and
    // unregistering both return false; a null `event` consumes the event without copying it.
    if (!pnpCv_.wait_until(lock, deadline, [&] { return !pnpQueue_.empty() || pnpMode_ == 0; }))
        return false;
    if (pnpQueue_.empty())
        return false;
    if (event)
        *event = pnpQueue_.front();
    pnpQueue_.pop_front();
    return true;
}

void InterfaceImpl::BuildNodes()
{
    auto selected = [this]() -> DeviceImpl* {
        // DeviceSelector is looked up by name on each call, and its current value indexes the live
        // device list.
        NodeImpl* selector = nodes.Find("DeviceSelector");
        return deviceList.items.At(static_cast<std::size_t>(selector->Current().i));
    };
    NodeImpl& category = nodes.Create("InterfaceInformation", NodeType::Category);
    auto add = [&](const std::string& name, NodeType type) -> NodeImpl& {
        NodeImpl& node = nodes.Create(name, type);
        category.children.Add(&node);
        return node;
    };
    NodeImpl& id = add("InterfaceID", NodeType::String);
    id.baseAccess = "RO";
    id.initial.s = spec_.id;
    NodeImpl& type = add("InterfaceType", NodeType::String);
    type.baseAccess = "RO";
    type.initial.s = spec_.tlType;
    NodeImpl& display = add("InterfaceDisplayName", NodeType::String);
    display.baseAccess = "RO";
    display.initial.s = spec_.displayName;

    NodeImpl& deviceSelector = add("DeviceSelector", NodeType::Integer);
    deviceSelector.intMin = 0;
    // The maximum follows the live device list. For example, three devices give 2, and an empty
    // list gives 0.
    deviceSelector.computeIntMax = [this] {
        const auto n = static_cast<int64_t>(deviceList.items.Size());
        return n > 0 ? n - 1 : 0;
    };
    auto selectedText = [&](const std::string& name, std::function<std::string(DeviceImpl&)> read) {
        NodeImpl& node = add(name, NodeType::String);
        node.baseAccess = "RO";
        // `selected` and `read` are captured by value because this lambda outlives BuildNodes. The
        // by-reference captures of the helper lambdas are used only while BuildNodes runs.
        node.computeText = [selected, read] {
            DeviceImpl* d = selected();
            return d ? read(*d) : std::string();
        };
        // Links are registered in both directions: the node lists its selector, and the selector
        // lists the node.
        node.selectors.push_back(&deviceSelector);
        deviceSelector.selected.Add(&node);
    };
    selectedText("DeviceID", [](DeviceImpl& d) { return d.Id(); });
    selectedText("DeviceUserID", [](DeviceImpl& d) { return d.UserId(); });
    selectedText("DeviceVendorName", [](DeviceImpl& d) { return d.Spec().vendor; });
    selectedText("DeviceModelName", [](DeviceImpl& d) { return d.Spec().model; });
    selectedText("DeviceAccessStatus", [](DeviceImpl& d) { return d.AccessStatus(); });

    // Only GEV interfaces get the address and subnet nodes.
    if (spec_.tlType != "GEV")
        return;
    auto selectedAddress = [&](const std::string& name, const std::string& representation,
                               std::function<std::string(DeviceImpl&)> read, bool mac) {
        NodeImpl& node = add(name, NodeType::Integer);
        node.baseAccess = "RO";
        node.representation = representation;
        // The parse result is ignored and v starts at 0, so a missing device or unparsable address
        // text reads as 0.
        node.computeInt = [selected, read, mac]() -> int64_t {
            DeviceImpl* d = selected();
            int64_t v = 0;
            if (d) {
                if (mac)
                    ParseMac(read(*d), v);
                else
                    ParseIpv4(read(*d), v);
            }
            return v;
        };
        node.selectors.push_back(&deviceSelector);
        deviceSelector.selected.Add(&node);
    };
    selectedAddress("GevDeviceIPAddress", "IPV4Address", [](DeviceImpl& d) { return d.Spec().ip; }, false);
    selectedAddress("GevDeviceSubnetMask", "IPV4Address", [](DeviceImpl& d) { return d.Spec().subnetMask; }, false);
    selectedAddress("GevDeviceMACAddress", "MACAddress", [](DeviceImpl& d) { return d.Spec().mac; }, true);

    NodeImpl& subnetSelector = add("GevInterfaceSubnetSelector", NodeType::Integer);
    subnetSelector.intMin = 0;
    // Fixed at build time from the spec. With no subnets the maximum is 0, and the index check
    // below makes both values read 0.
    subnetSelector.intMax = spec_.subnets.empty() ? 0 : static_cast<int64_t>(spec_.subnets.size()) - 1;
    auto subnetValue = [&](const std::string& name, bool mask) {
        NodeImpl& node = add(name, NodeType::Integer);
        node.baseAccess = "RO";
        node.representation = "IPV4Address";
        NodeImpl* selector = &subnetSelector;
        node.computeInt = [this, selector, mask]() -> int64_t {
            const auto index = static_cast<std::size_t>(selector->Current().i);
            if (index >= spec_.subnets.size())
                return 0;
            int64_t v = 0;
            ParseIpv4(mask ? spec_.subnets[index].mask : spec_.subnets[index].ip, v);
            return v;
        };
        node.selectors.push_back(&subnetSelector);
        subnetSelector.selected.Add(&node);
    };
    subnetValue("GevInterfaceSubnetIPAddress", false);
    subnetValue("GevInterfaceSubnetMask", true);
}

// ---------------------------------------------------------------- SystemImpl

SystemImpl::SystemImpl(const Sim::ProducerSpec& spec) : facade_(this), spec_(spec)
{
    context.owner = spec.path;
    NodeImpl& category = nodes.Create("SystemInformation", NodeType::Category);
    auto text = [&](const std::string& name, const std::string& value) {
        NodeImpl& node = nodes.Create(name, NodeType::String);
        node.baseAccess = "RO";
        node.initial.s = value;
        category.children.Add(&node);
    };
    text("TLID", spec.path);
    text("TLVendorName", spec.vendor);
    text("TLModelName", spec.model);
    text("TLVersion", spec.version);
    text("TLPath", spec.path);
    text("TLType", spec.tlType);
    text("TLDisplayName", spec.displayName);
    // Created only when the spec gives a positive size. Its limits are 4096 bytes to 64 MiB.
    if (spec.streamSocketSize > 0) {
        NodeImpl& node = nodes.Create("StreamSocketSize", NodeType::Integer);
        node.intMin = 4096;
        node.intMax = 64 * 1024 * 1024;
        node.initial.i = spec.streamSocketSize;
        node.unit = "B";
        category.children.Add(&node);
    }
}

void SystemImpl::Close()
{
    open_.store(false);
}

void SystemImpl::Retire()
{
    // Retired systems are skipped by FindSystem and CurrentSystems.
    retired_.store(true);
    Close();
}

void SystemImpl::AttachInterface(InterfaceImpl* i)
{
    std::lock_guard<std::mutex> lock(mutex_);
    attached_.push_back(i);
}

std::vector<InterfaceImpl*> SystemImpl::Attached() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return attached_;
}

// ---------------------------------------------------------------- World

World& World::Get()
{
    // Never destroyed: calls of threads that outlive main (and of a child of fork, whose copy
    // holds the parent's waiters) still reach it while the process's statics are destroyed.
    static World* const world = new World;
    return *world;
}

World::World()
{
    // A set, non-empty environment variable selects a JSON world file; otherwise the default world
    // is built.
    const char* path = std::getenv(Sim::kWorldEnvironmentVariable);
    if (path && *path) {
        // A bad file leaves no world: every call raises the same InvalidWorldException until
        // the file is mended (a static whose construction failed is constructed again).
        BuildJsonWorld(*this, ReadWorldFile(path), path);
    } else {
        BuildDefaultWorld(*this);
    }
}

World::~World()
{
    // Devices are retired at destruction so their streams see the device as lost.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& device : devices_)
        device->Retire();
}

void World::RetireAll()
{
    // Devices are retired first, which drops their streams, then interfaces and producers. Finally
    // the published system list is emptied.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& device : devices_)
        device->Retire();
    for (auto& i : interfaces_)
        i->Retire();
    for (auto& s : systems_)
        s->Retire();
    systemList.items.Set({});
}

void World::Reset() { RetireAll(); }

void World::LoadDefault()
{
    RetireAll();
    BuildDefaultWorld(*this);
}

void World::LoadJson(const std::string& text, const std::string& source)
{
    RetireAll();
    BuildJsonWorld(*this, text, source);
}

SystemImpl* World::AddProducer(Sim::ProducerSpec spec)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Missing fields get defaults. For vendor "V" and type "GEV", the path becomes
    // "/opt/V/GEV.cti", the display name "V GEV Producer" and the model "V GEV".
    if (spec.path.empty())
        spec.path = "/opt/" + spec.vendor + "/" + spec.tlType + ".cti";
    if (spec.displayName.empty())
        spec.displayName = spec.vendor + " " + spec.tlType + " Producer";
    if (spec.model.empty())
        spec.model = spec.vendor + " " + spec.tlType;
    // Duplicates are checked after the defaults are filled in, so two specs that default to the
    // same path collide. A retired producer with that path does not count.
    if (FindSystem(spec.path))
        throw std::invalid_argument("producer " + Quoted(spec.path) + " exists already");
    systems_.push_back(std::make_unique<SystemImpl>(spec));
    return systems_.back().get();
}

InterfaceImpl* World::AddInterface(const std::string& producerPath, Sim::InterfaceSpec spec)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SystemImpl* system = FindSystem(producerPath);
    if (!system)
        throw std::invalid_argument("unknown producer " + Quoted(producerPath));
    // The default id counts the interfaces already attached, so the second interface of "/p.cti"
    // gets "/p.cti::if1".
    if (spec.id.empty())
        spec.id = producerPath + "::if" + std::to_string(system->Attached().size());
    if (spec.displayName.empty())
        spec.displayName = spec.id;
    if (spec.tlType.empty())
        spec.tlType = system->Spec().tlType;
    if (FindInterface(spec.id))
        throw std::invalid_argument("interface " + Quoted(spec.id) + " exists already");
    interfaces_.push_back(std::make_unique<InterfaceImpl>(system, spec));
    system->AttachInterface(interfaces_.back().get());
    return interfaces_.back().get();
}

std::string KindRefusal(const std::string& kind)
{
    // Only "mono" and "bayer" are accepted; an empty kind is refused too.
    if (kind == "mono" || kind == "bayer")
        return {};
    return "unknown camera kind " + Quoted(kind) + "; the kinds are 'mono' and 'bayer'";
}

std::string AccessStatusRefusal(const std::string& status)
{
    // What a device may start with; "OpenReadWrite" is only ever its state while opened here.
    if (status == "RW" || status == "Busy" || status == "RO" || status == "NoAccess")
        return {};
    return "unknown access status " + Quoted(status) + "; the access statuses are 'RW', 'Busy', 'RO' and 'NoAccess'";
}

std::string AccessModeRefusal(const std::string& mode)
{
    // An empty string is refused here; callers that accept an empty mode skip this check.
    if (mode == "RW" || mode == "RO" || mode == "WO" || mode == "NA" || mode == "NI")
        return {};
    return "unknown access mode " + Quoted(mode) + "; the access modes are 'RW', 'RO', 'WO', 'NA' and 'NI'";
}

DeviceImpl* World::AddDevice(const std::string& interfaceId, Sim::DeviceSpec spec)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    InterfaceImpl* parent = FindInterface(interfaceId);
    if (!parent)
        throw std::invalid_argument("unknown interface " + Quoted(interfaceId));
    // A serial is required because the default id is "<vendor>-<serial>".
    if (spec.serial.empty())
        throw std::invalid_argument("a device needs a serial number");
    if (spec.id.empty())
        spec.id = spec.vendor + "-" + spec.serial;
    if (spec.tlType.empty())
        spec.tlType = parent->Spec().tlType;
    // U3V devices get a GUID built from the serial and a port id of "1-" plus one more than the
    // devices already attached, so the first device gets "1-1".
    if (spec.tlType == "U3V") {
        if (spec.guid.empty())
            spec.guid = "2F8A" + spec.serial;
        if (spec.portId.empty())
            spec.portId = "1-" + std::to_string(parent->Attached().size() + 1);
    }
    if (const std::string refusal = KindRefusal(spec.kind); !refusal.empty())
        throw std::invalid_argument(refusal);
    if (const std::string refusal = AccessStatusRefusal(spec.accessStatus); !refusal.empty())
        throw std::invalid_argument(refusal);
    // Ids are unique within the world; twins seen through two producers share one device id.
    devices_.push_back(std::make_unique<DeviceImpl>(parent, std::move(spec)));
    // The new device is attached to its interface, which gives it the interface's plug-and-play
    // queue and a place in the interface's device list.
    parent->AttachDevice(devices_.back().get());
    return devices_.back().get();
}

std::vector<SystemImpl*> World::CurrentSystems() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<SystemImpl*> result;
    // Returns the producers that are not retired, in the order they were added.
    for (const auto& s : systems_)
        if (!s->Retired())
            result.push_back(s.get());
    return result;
}

SystemImpl* World::FindSystem(const std::string& path) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& s : systems_)
        if (!s->Retired() && s->Spec().path == path)
            return s.get();
    return nullptr;
}

InterfaceImpl* World::FindInterface(const std::string& id) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& i : interfaces_)
        if (!i->Retired() && i->Spec().id == id)
            return i.get();
    return nullptr;
}

DeviceImpl* World::FindDevice(const std::string& id) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A device is found only while its interface is not retired, and the first match wins. The
    // device's own retired flag is not consulted here.
    for (const auto& d : devices_)
        if (d->Id() == id && !d->Parent()->Retired())
            return d.get();
    return nullptr;
}

std::vector<DeviceImpl*> World::FindDevices(const std::string& id) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<DeviceImpl*> result;
    for (const auto& d : devices_)
        if (d->Id() == id && !d->Parent()->Retired())
            result.push_back(d.get());
    return result;
}

DeviceImpl* World::RequireDevice(const std::string& id) const
{
    // Same lookup as FindDevice, but an unknown id throws std::invalid_argument instead of
    // returning null.
    DeviceImpl* device = FindDevice(id);
    if (!device)
        throw std::invalid_argument("unknown device '" + id + "'");
    return device;
}

void World::ReleaseSystemList()
{
    // Devices are collected under the world lock but closed only after it is released. Interfaces
    // and producers are closed while the lock is held, and interface closing wakes any
    // plug-and-play pollers.
    std::vector<DeviceImpl*> devices;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (auto& d : devices_)
            devices.push_back(d.get());
        for (auto& i : interfaces_)
            i->Close();
        for (auto& s : systems_)
            s->Close();
        systemList.items.Set({});
    }
    for (DeviceImpl* d : devices)
        d->Close();
}

} // namespace TARVEX2::detail
