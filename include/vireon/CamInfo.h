#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class CamInfoData;

namespace Vireon {

/// Description of one camera that the transport layers see, as CamInfoList and CamBase::GetInfo hand
/// it out. A plain value: copies are independent. The getters return what was read when the
/// description was made (empty where the camera has no such detail) and never raise.
///
/// Threads: a description may be used by one thread at a time; IsConnectable may be called from any.
class VIREON_API CamInfo {
public:
    /// An empty description.
    CamInfo();
    CamInfo(const CamInfo& other);
    CamInfo& operator=(const CamInfo& other);
    virtual ~CamInfo();

    /// The GenTL device id.
    virtual ZylString GetId() const;
    /// The model name.
    virtual ZylString GetModelName() const;
    /// The serial number.
    virtual ZylString GetSerialNumber() const;
    /// The transport-layer type: "U3V", "GEV", ...
    virtual ZylString GetTLType() const;
    /// The vendor name.
    virtual ZylString GetVendorName() const;
    /// USB3 Vision: whether the camera supports DMA.
    virtual bool IsDMASupported() const;
    /// USB3 Vision: the device GUID.
    virtual ZylString GetUSB3VisionGUID() const;
    /// USB3 Vision: the USB port id.
    virtual ZylString GetUSBPortID() const;
    /// USB3 Vision: the USB file descriptor.
    virtual std::int32_t GetUSBFileDescriptor() const;
    /// GigE Vision: the IPv4 address, dotted.
    virtual ZylString GetGevIpAddress() const;
    /// GigE Vision: the subnet mask, dotted.
    virtual ZylString GetGevSubnetMask() const;
    /// GigE Vision: the default gateway, dotted.
    virtual ZylString GetGevGateway() const;
    /// GigE Vision: the MAC address.
    virtual ZylString GetGevMACAddress() const;
    /// Whether the device is free and accessible right now; false while no device loader exists.
    /// Never raises.
    virtual bool IsConnectable() const;

protected:
    CamInfoData* data;
};

}  // namespace Vireon
