#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class CamInfoData;

namespace Vireon {

// Description of one camera that the transport layers see. A plain value: copies are independent.
class VIREON_API CamInfo {
public:
    CamInfo();
    CamInfo(const CamInfo& other);
    CamInfo& operator=(const CamInfo& other);
    virtual ~CamInfo();

    virtual ZylString GetId() const;
    virtual ZylString GetModelName() const;
    virtual ZylString GetSerialNumber() const;
    virtual ZylString GetTLType() const;
    virtual ZylString GetVendorName() const;
    virtual bool IsDMASupported() const;
    virtual ZylString GetUSB3VisionGUID() const;
    virtual ZylString GetUSBPortID() const;
    virtual std::int32_t GetUSBFileDescriptor() const;
    virtual ZylString GetGevIpAddress() const;
    virtual ZylString GetGevSubnetMask() const;
    virtual ZylString GetGevGateway() const;
    virtual ZylString GetGevMACAddress() const;
    // Whether the device is free and accessible right now; false while no device loader exists.
    virtual bool IsConnectable() const;

protected:
    CamInfoData* data;
};

}  // namespace Vireon
