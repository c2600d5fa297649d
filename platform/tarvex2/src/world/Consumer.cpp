// The consumer facades of systems, interfaces and devices.
#include <chrono>
#include <cstring>
#include <thread>

#include "core/Faults.h"
#include "stream/StreamSet.h"
#include "tarvex2/Exceptions.h"
#include "world/World.h"

namespace TARVEX2 {

using namespace Exceptions;
using detail::DeviceImpl;
using detail::InterfaceImpl;
using detail::SystemImpl;
using detail::World;

// ---------------------------------------------------------------- SystemList

SystemList* SystemList::GetInstance()
{
    // Returns the facade of the process-wide system list held by World; ReleaseInstance gives it
    // back to World.
    TARVEX2_ENTER("SystemList::GetInstance", "");
    return World::Get().systemList.Facade();
}

void SystemList::ReleaseInstance()
{
    TARVEX2_ENTER("SystemList::ReleaseInstance", "");
    World::Get().ReleaseSystemList();
}

void SystemList::Refresh()
{
    TARVEX2_ENTER("SystemList::Refresh", "");
    // The whole list is replaced with World's current systems, so an index may name a different
    // system after a refresh.
    impl_->items.Set(World::Get().CurrentSystems());
}

std::size_t SystemList::size() const { return impl_->items.Size(); }

System* SystemList::At(std::size_t index) const
{
    SystemImpl* s = impl_->items.At(index);
    // A null from items.At is reported as OutOfRangeException naming the index; InterfaceList and
    // DeviceList follow the same rule.
    if (!s)
        throw OutOfRangeException("no system at " + std::to_string(index), "SystemList::At");
    return s->Facade();
}

// ---------------------------------------------------------------- System

#define SYS_ENTER(op) TARVEX2_ENTER("System::" op, impl_->Spec().path)

System::~System() = default;
// SYS_ENTER tags each call with the producer path; GetID and GetPathName return the same string.
String System::GetID() const { SYS_ENTER("GetID"); return impl_->Spec().path; }
String System::GetTLType() const { SYS_ENTER("GetTLType"); return impl_->Spec().tlType; }
String System::GetVendor() const { SYS_ENTER("GetVendor"); return impl_->Spec().vendor; }
String System::GetModel() const { SYS_ENTER("GetModel"); return impl_->Spec().model; }
String System::GetVersion() const { SYS_ENTER("GetVersion"); return impl_->Spec().version; }
String System::GetPathName() const { SYS_ENTER("GetPathName"); return impl_->Spec().path; }
String System::GetDisplayName() const { SYS_ENTER("GetDisplayName"); return impl_->Spec().displayName; }
bool System::IsOpen() const { SYS_ENTER("IsOpen"); return impl_->IsOpen(); }

void System::Open()
{
    SYS_ENTER("Open");
    // A retired producer keeps its facade, but Open throws NotAvailableException instead of
    // reopening it.
    if (impl_->Retired())
        throw NotAvailableException("producer '" + impl_->Spec().path + "' is gone", "System::Open");
    impl_->Open();
}

void System::Close() { SYS_ENTER("Close"); impl_->Close(); }
InterfaceList* System::GetInterfaces() { SYS_ENTER("GetInterfaces"); return impl_->interfaceList.Facade(); }
NodeMap* System::GetNodeList() { SYS_ENTER("GetNodeList"); return impl_->nodes.Map().Facade(); }

// ---------------------------------------------------------------- InterfaceList

bool InterfaceList::Refresh(uint64_t timeoutMs)
{
    SystemImpl* system = impl_->Owner();
    TARVEX2_ENTER("InterfaceList::Refresh", system->Spec().path);
    (void)timeoutMs;
    // Listing interfaces needs an open producer; timeoutMs plays no part.
    if (!system->IsOpen())
        throw NotInitializedException("producer '" + system->Spec().path + "' is not open", "InterfaceList::Refresh");
    std::vector<InterfaceImpl*> current;
    for (InterfaceImpl* i : system->Attached())
        if (!i->Retired())
            current.push_back(i);
    // Retired interfaces are left out, and changed compares order as well as members, so a
    // reordered list also reports true.
    const bool changed = current != impl_->items.Get();
    impl_->items.Set(std::move(current));
    return changed;
}

std::size_t InterfaceList::size() const { return impl_->items.Size(); }

Interface* InterfaceList::At(std::size_t index) const
{
    InterfaceImpl* i = impl_->items.At(index);
    if (!i)
        throw OutOfRangeException("no interface at " + std::to_string(index), "InterfaceList::At");
    return i->Facade();
}

// ---------------------------------------------------------------- Interface

#define IF_ENTER(op) TARVEX2_ENTER("Interface::" op, impl_->Spec().id)

Interface::~Interface() = default;
String Interface::GetID() const { IF_ENTER("GetID"); return impl_->Spec().id; }
String Interface::GetTLType() const { IF_ENTER("GetTLType"); return impl_->Spec().tlType; }
String Interface::GetDisplayName() const { IF_ENTER("GetDisplayName"); return impl_->Spec().displayName; }
bool Interface::IsOpen() const { IF_ENTER("IsOpen"); return impl_->IsOpen(); }

void Interface::Open()
{
    IF_ENTER("Open");
    if (impl_->Retired())
        throw NotAvailableException("interface '" + impl_->Spec().id + "' is gone", "Interface::Open");
    impl_->Open();
}

void Interface::Close() { IF_ENTER("Close"); impl_->Close(); }
System* Interface::GetParent() const { IF_ENTER("GetParent"); return impl_->Parent()->Facade(); }
DeviceList* Interface::GetDevices() { IF_ENTER("GetDevices"); return impl_->deviceList.Facade(); }
NodeMap* Interface::GetNodeList() { IF_ENTER("GetNodeList"); return impl_->nodes.Map().Facade(); }

void Interface::RegisterPnPEvent(int mode)
{
    IF_ENTER("RegisterPnPEvent");
    // Registering needs an open interface; polling and unregistering go to the interface without
    // this check.
    if (!impl_->IsOpen())
        throw NotInitializedException("interface '" + impl_->Spec().id + "' is not open", "Interface::RegisterPnPEvent");
    impl_->RegisterPnP(mode);
}

bool Interface::GetPnPEvent(Events::PnPEvent* event, uint64_t timeoutMs)
{
    IF_ENTER("GetPnPEvent");
    return impl_->PollPnP(event, timeoutMs);
}

void Interface::UnregisterPnPEvent()
{
    IF_ENTER("UnregisterPnPEvent");
    impl_->UnregisterPnP();
}

// ---------------------------------------------------------------- DeviceList

bool DeviceList::Refresh(uint64_t timeoutMs)
{
    InterfaceImpl* owner = impl_->Owner();
    TARVEX2_ENTER("DeviceList::Refresh", owner->Spec().id);
    if (!owner->IsOpen())
        throw NotInitializedException("interface '" + owner->Spec().id + "' is not open", "DeviceList::Refresh");
    // Devices answer after their discovery delay; those slower than the time-out are missed.
    unsigned wait = 0;
    // One sleep covers the slowest device that can still answer in time: delays of 50, 200 and 800
    // ms with a 500 ms time-out sleep 200 ms and list only the first two.
    for (DeviceImpl* d : owner->Attached())
        if (d->Plugged() && d->DiscoveryDelay() <= timeoutMs && d->DiscoveryDelay() > wait)
            wait = d->DiscoveryDelay();
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    std::vector<DeviceImpl*> found;
    // Unplugged devices and those slower than the time-out are left out; the result replaces the
    // list, and changed reports any difference, order included.
    for (DeviceImpl* d : owner->Attached())
        if (d->Plugged() && d->DiscoveryDelay() <= timeoutMs)
            found.push_back(d);
    const bool changed = found != impl_->items.Get();
    impl_->items.Set(std::move(found));
    return changed;
}

std::size_t DeviceList::size() const { return impl_->items.Size(); }

Device* DeviceList::At(std::size_t index) const
{
    DeviceImpl* d = impl_->items.At(index);
    if (!d)
        throw OutOfRangeException("no device at " + std::to_string(index), "DeviceList::At");
    return d->Facade();
}

// ---------------------------------------------------------------- Device

#define DEV_ENTER(op) TARVEX2_ENTER("Device::" op, impl_->Id())

Device::~Device() = default;
String Device::GetID() const { DEV_ENTER("GetID"); return impl_->Id(); }
String Device::GetModel() const { DEV_ENTER("GetModel"); return impl_->Spec().model; }
String Device::GetSerialNumber() const { DEV_ENTER("GetSerialNumber"); return impl_->Spec().serial; }
String Device::GetTLType() const { DEV_ENTER("GetTLType"); return impl_->Spec().tlType; }
String Device::GetVendor() const { DEV_ENTER("GetVendor"); return impl_->Spec().vendor; }
String Device::GetDisplayName() const
{
    DEV_ENTER("GetDisplayName");
    // A device with vendor V, model M and serial 7 shows as "V M (7)".
    return impl_->Spec().vendor + " " + impl_->Spec().model + " (" + impl_->Spec().serial + ")";
}
String Device::GetUserDefinedName() const { DEV_ENTER("GetUserDefinedName"); return impl_->UserId(); }
String Device::GetAccessStatus() const { DEV_ENTER("GetAccessStatus"); return impl_->AccessStatus(); }
bool Device::IsOpen() const { DEV_ENTER("IsOpen"); return impl_->IsOpen(); }
void Device::Open() { DEV_ENTER("Open"); impl_->Open(); }
void Device::Close() { DEV_ENTER("Close"); impl_->Close(); }
Interface* Device::GetParent() const { DEV_ENTER("GetParent"); return impl_->Parent()->Facade(); }

NodeMap* Device::GetRemoteNodeList()
{
    DEV_ENTER("GetRemoteNodeList");
    // Remote access goes through EnsureUsable, which takes the operation name for its error; the
    // module map from GetNodeList does not go through this check.
    impl_->EnsureUsable("Device::GetRemoteNodeList");
    return impl_->remote.Map().Facade();
}

Node* Device::GetRemoteNode(const String& name)
{
    DEV_ENTER("GetRemoteNode");
    impl_->EnsureUsable("Device::GetRemoteNode");
    return impl_->remote.Map().Facade()->GetNode(name);
}

DataStreamList* Device::GetDataStreams()
{
    DEV_ENTER("GetDataStreams");
    impl_->EnsureUsable("Device::GetDataStreams");
    return impl_->streams->List();
}

void Device::ReadMemory(uint64_t address, uint64_t length, void* buffer)
{
    DEV_ENTER("ReadMemory");
    impl_->EnsureUsable("Device::ReadMemory");
    // The remote context's recursive mutex is held across both the bounds check and the copy.
    std::lock_guard<std::recursive_mutex> lock(impl_->remoteContext.mutex);
    // The check never forms address + length: with 4096 bytes of memory, address 4090 and length 8
    // fail because 8 > 4096 - 4090.
    if (address > impl_->memory.size() || length > impl_->memory.size() - address)
        throw OutOfRangeException("memory region outside the device's memory", "Device::ReadMemory");
    // A zero length returns before the buffer check, so a null buffer is accepted when nothing is
    // read.
    if (length == 0)
        return;
    if (!buffer)
        throw InvalidArgumentException("null buffer", "Device::ReadMemory");
    impl_->memory.Read(address, buffer, length);
}

void Device::WriteMemory(uint64_t address, uint64_t length, const void* buffer)
{
    DEV_ENTER("WriteMemory");
    impl_->EnsureUsable("Device::WriteMemory");
    std::lock_guard<std::recursive_mutex> lock(impl_->remoteContext.mutex);
    // Same bounds, zero-length and null-buffer rules as ReadMemory.
    if (address > impl_->memory.size() || length > impl_->memory.size() - address)
        throw OutOfRangeException("memory region outside the device's memory", "Device::WriteMemory");
    if (length == 0)
        return;
    if (!buffer)
        throw InvalidArgumentException("null buffer", "Device::WriteMemory");
    impl_->memory.Write(address, buffer, length);
}

void Device::StartStacking(bool replace)
{
    DEV_ENTER("StartStacking");
    impl_->EnsureUsable("Device::StartStacking");
    std::lock_guard<std::recursive_mutex> lock(impl_->remoteContext.mutex);
    detail::StackLog& stack = impl_->stack;
    // Stacks don't nest: a second StartStacking before WriteStack or CancelStack throws
    // LogicalErrorException.
    if (stack.active)
        throw LogicalErrorException("stacking has started already", "Device::StartStacking");
    stack.active = true;
    stack.replace = replace;
    // Starting clears the undo entries and the write count; stacksStarted counts every successful
    // start.
    stack.entries.clear();
    stack.writes = 0;
    ++stack.stacksStarted;
}

void Device::WriteStack()
{
    DEV_ENTER("WriteStack");
    impl_->EnsureUsable("Device::WriteStack");
    std::lock_guard<std::recursive_mutex> lock(impl_->remoteContext.mutex);
    detail::StackLog& stack = impl_->stack;
    if (!stack.active)
        throw LogicalErrorException("no stacking started", "Device::WriteStack");
    // Committing keeps the values already written and only records the outcome in the last* fields
    // before dropping the undo entries.
    stack.active = false;
    stack.lastCommitted = true;
    stack.lastCancelled = false;
    stack.lastReplace = stack.replace;
    stack.lastWrites = stack.writes;
    stack.entries.clear();
}

void Device::CancelStack()
{
    DEV_ENTER("CancelStack");
    std::lock_guard<std::recursive_mutex> lock(impl_->remoteContext.mutex);
    detail::StackLog& stack = impl_->stack;
    if (!stack.active)
        throw LogicalErrorException("no stacking started", "Device::CancelStack");
    stack.active = false;
    // Undo runs newest first, so a node written twice ends at its value from before the first
    // write: 0 then 5 then 9 restores 5, then 0.
    for (auto it = stack.entries.rbegin(); it != stack.entries.rend(); ++it)
        it->node->RestoreRaw(it->key, it->old);
    stack.lastCommitted = false;
    stack.lastCancelled = true;
    stack.lastReplace = stack.replace;
    stack.lastWrites = stack.writes;
    stack.entries.clear();
}

NodeMap* Device::GetNodeList() { DEV_ENTER("GetNodeList"); return impl_->module.Map().Facade(); }

void Device::RegisterDeviceEvent(int mode)
{
    DEV_ENTER("RegisterDeviceEvent");
    // Registering needs a usable device; setting the handler, unregistering and polling go
    // straight to the event channel.
    impl_->EnsureUsable("Device::RegisterDeviceEvent");
    impl_->events.Register(mode);
}

void Device::RegisterDeviceEventHandler(void* context, Events::DeviceEventHandler handler)
{
    DEV_ENTER("RegisterDeviceEventHandler");
    impl_->events.SetHandler(context, handler);
}

void Device::UnregisterDeviceEvent()
{
    DEV_ENTER("UnregisterDeviceEvent");
    impl_->events.Unregister();
}

bool Device::GetDeviceEvent(Events::DeviceEvent* event, uint64_t timeoutMs)
{
    DEV_ENTER("GetDeviceEvent");
    return impl_->events.Poll(event, timeoutMs);
}

} // namespace TARVEX2
