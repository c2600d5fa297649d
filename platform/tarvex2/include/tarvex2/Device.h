#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvex2/Events.h"
#include "tarvex2/Export.h"
#include "tarvex2/ListIterator.h"
#include "tarvex2/Node.h"
#include "tarvex2/String.h"

namespace TARVEX2 {

namespace detail {
class DeviceImpl;
class DeviceListImpl;
} // namespace detail

class DataStreamList;
class Device;
class Interface;

class TARVEX2_API DeviceList {
public:
    using iterator = ListIterator<DeviceList, Device>;

    // Discovers the interface's devices, waiting at most timeoutMs. Only devices whose discovery
    // delay fits the time-out are listed. Refreshes of different interfaces run concurrently.
    // The interface must be open. True when the content changed.
    bool Refresh(uint64_t timeoutMs);
    std::size_t size() const;
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }
    Device* At(std::size_t index) const;

    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

private:
    friend class detail::DeviceListImpl;
    explicit DeviceList(detail::DeviceListImpl* impl) : impl_(impl) {}
    ~DeviceList() = default;
    detail::DeviceListImpl* impl_;
};

// A camera. There is one Device object per device id; it survives unplug and replug and stays
// valid at least until the system list is released.
//
// GetNodeList (INode) is the device module: "DeviceInformation", "UsbSpecSupported",
// "DMASupport", "USB3VisionGUID", "USBPortID", "USBFileDescriptor", "GevDeviceIPAddress",
// "GevDeviceSubnetMask", "GevDeviceGateway", "GevDeviceMACAddress" (by transport layer).
// GetRemoteNodeList is the camera's own feature map, reachable only while the device is open.
class TARVEX2_API Device : public INode, public Events::DeviceEventControl {
public:
    String GetID() const;
    String GetModel() const;
    String GetSerialNumber() const;
    String GetTLType() const;
    String GetVendor() const;
    String GetDisplayName() const;
    String GetUserDefinedName() const;
    // "RW" free, "OpenReadWrite" opened by this process, "Busy" opened by another application,
    // "NoAccess" not reachable (unplugged).
    String GetAccessStatus() const;

    bool IsOpen() const;
    // Opens the device for control. Raises ResourceInUseException when another application has
    // it, NotAvailableException when it is unplugged or its IP configuration makes it
    // unreachable. Opening an open device does nothing.
    void Open();
    void Close();
    Interface* GetParent() const;

    NodeMap* GetRemoteNodeList();
    // GetRemoteNodeList()->GetNode(name).
    Node* GetRemoteNode(const String& name);
    // The device's data streams (open device only).
    DataStreamList* GetDataStreams();

    // The camera's memory space (open device only); OutOfRangeException outside it.
    void ReadMemory(uint64_t address, uint64_t length, void* buffer);
    void WriteMemory(uint64_t address, uint64_t length, const void* buffer);

    // Stacked writes: node writes between StartStacking and WriteStack are applied as they come
    // and committed by WriteStack; CancelStack takes every one of them back (in reverse order).
    // With replace true a repeated write of one node replaces its earlier stacked entry.
    void StartStacking(bool replace);
    void WriteStack();
    void CancelStack();

    NodeMap* GetNodeList() override;

    void RegisterDeviceEvent(int mode) override;
    void RegisterDeviceEventHandler(void* context, Events::DeviceEventHandler handler) override;
    using Events::DeviceEventControl::RegisterDeviceEventHandler;
    void UnregisterDeviceEvent() override;
    bool GetDeviceEvent(Events::DeviceEvent* event, uint64_t timeoutMs) override;

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

private:
    friend class detail::DeviceImpl;
    explicit Device(detail::DeviceImpl* impl) : impl_(impl) {}
    ~Device() override;
    detail::DeviceImpl* impl_;
};

} // namespace TARVEX2
