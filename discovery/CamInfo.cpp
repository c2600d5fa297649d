/*
 * Implements CamInfo as a handle over one heap-owned CamInfoData record: each CamInfo owns its own
 * record, copies duplicate it, and the getters return fields filled elsewhere. Whether a camera
 * can be connected is asked live of the active loader, using the stored id.
 */
#include "vireon/CamInfo.h"

#include <memory>

#include "discovery/CTarvex2Loader.h"
#include "discovery/CamInfoData.h"
#include "discovery/TARVEX2Interface.h"

namespace Vireon {

CamInfo::CamInfo() : data(new CamInfoData) {}

// Deep copy: each CamInfo owns a separate record, so the destructor's delete never frees a record
// another object uses.
CamInfo::CamInfo(const CamInfo& other) : data(new CamInfoData(*other.data)) {}

CamInfo& CamInfo::operator=(const CamInfo& other) {
    // Self-assignment is skipped; otherwise the fields are copied into the existing record, which
    // keeps its address.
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
    // No loader in a child of fork (the holder asks the fork gate): false there, as promised.
    const TARVEX2Interface::Share loader = TARVEX2Interface::GetInstance().ShareActive();
    // Short-circuit: an empty share yields false without calling the loader.
    return loader && loader->IsConnectable(data->id.c_str());
}

}  // namespace Vireon
