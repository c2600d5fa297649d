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
class InterfaceImpl;
class InterfaceListImpl;
} // namespace detail

class DeviceList;
class Interface;
class System;

class TARVEX2_API InterfaceList {
public:
    using iterator = ListIterator<InterfaceList, Interface>;

    // Takes up the producer's interfaces (the system must be open). The time-out is accepted for
    // compatibility; interfaces are known at once. True when the content changed.
    bool Refresh(uint64_t timeoutMs);
    std::size_t size() const;
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }
    Interface* At(std::size_t index) const;

    InterfaceList(const InterfaceList&) = delete;
    InterfaceList& operator=(const InterfaceList&) = delete;

private:
    friend class detail::InterfaceListImpl;
    explicit InterfaceList(detail::InterfaceListImpl* impl) : impl_(impl) {}
    ~InterfaceList() = default;
    detail::InterfaceListImpl* impl_;
};

// A GenTL interface. Node map: "DeviceSelector", "DeviceID", "DeviceUserID",
// "DeviceVendorName", "DeviceModelName", "DeviceAccessStatus" (selected by "DeviceSelector",
// over the devices of the last device-list refresh), the GigE Vision nodes
// "GevDeviceIPAddress", "GevDeviceSubnetMask", "GevDeviceMACAddress" (selected too),
// "GevInterfaceSubnetSelector", "GevInterfaceSubnetIPAddress", "GevInterfaceSubnetMask", and the
// category "InterfaceInformation".
class TARVEX2_API Interface : public INode, public Events::InterfaceEventControl {
public:
    String GetID() const;
    String GetTLType() const;
    String GetDisplayName() const;

    bool IsOpen() const;
    void Open();
    void Close();
    System* GetParent() const;
    // The interface's device list; Refresh it to see devices (the interface must be open).
    DeviceList* GetDevices();

    NodeMap* GetNodeList() override;

    void RegisterPnPEvent(int mode) override;
    bool GetPnPEvent(Events::PnPEvent* event, uint64_t timeoutMs) override;
    void UnregisterPnPEvent() override;

    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

private:
    friend class detail::InterfaceImpl;
    explicit Interface(detail::InterfaceImpl* impl) : impl_(impl) {}
    ~Interface() override;
    detail::InterfaceImpl* impl_;
};

} // namespace TARVEX2
