#include "vireon/CamInfo.h"

#include <memory>

#include "discovery/CTarvex2Loader.h"
#include "discovery/CamInfoData.h"
#include "core/ForkGate.h"
#include "discovery/TARVEX2Interface.h"

namespace Vireon {

CamInfo::CamInfo() : data(new CamInfoData) {}

CamInfo::CamInfo(const CamInfo& other) : data(new CamInfoData(*other.data)) {}

CamInfo& CamInfo::operator=(const CamInfo& other) {
    if (this != &other) {
        *data = *other.data;
    }
    return *this;
}

CamInfo::~CamInfo() { delete data; }

ZylString CamInfo::GetId() const { return data->id; }
ZylString CamInfo::GetModelName() const { return data->modelName; }
ZylString CamInfo::GetSerialNumber() const { return data->serialNumber; }
ZylString CamInfo::GetTLType() const { return data->tlType; }
ZylString CamInfo::GetVendorName() const { return data->vendorName; }
bool CamInfo::IsDMASupported() const { return data->dmaSupported; }
ZylString CamInfo::GetUSB3VisionGUID() const { return data->usb3VisionGuid; }
ZylString CamInfo::GetUSBPortID() const { return data->usbPortId; }
std::int32_t CamInfo::GetUSBFileDescriptor() const { return data->usbFileDescriptor; }
ZylString CamInfo::GetGevIpAddress() const { return data->gevIpAddress; }
ZylString CamInfo::GetGevSubnetMask() const { return data->gevSubnetMask; }
ZylString CamInfo::GetGevGateway() const { return data->gevGateway; }
ZylString CamInfo::GetGevMACAddress() const { return data->gevMacAddress; }

bool CamInfo::IsConnectable() const {
    ForkGate::Check();  // asks the consumer library, which is the parent's in a child of fork
    const std::shared_ptr<CTarvex2Loader> loader = TARVEX2Interface::GetInstance().GetActiveLoader().lock();
    return loader && loader->IsConnectable(data->id.c_str());
}

}  // namespace Vireon
