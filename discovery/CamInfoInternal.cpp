/*
 * Fills a CamInfo's record from a consumer-library device: the identity strings first, then
 * optional device-module nodes read only when present and readable. Absent or unreadable nodes
 * give an empty string or 0, so a device without USB or GigE nodes is still listed.
 */
#include "discovery/CamInfoInternal.h"

#include "discovery/CamInfoData.h"
#include "discovery/NodeLookup.h"
#include "tarvex2/tarvex2.h"

namespace {

// Null both when the lookup finds no node and when the node exists but is not readable, so callers
// need only one check.
TARVEX2::Node* ReadableNode(TARVEX2::Device* device, const std::string& name) {
    TARVEX2::Node* node = FindNode(device->GetNodeList(), name.c_str());
    return node != nullptr && node->IsReadable() ? node : nullptr;
}

}  // namespace

void CamInfoInternal::Connect(TARVEX2::Device* device) {
    try {
        data->id = device->GetID().c_str();
        data->modelName = device->GetModel().c_str();
        data->serialNumber = device->GetSerialNumber().c_str();
        data->tlType = device->GetTLType().c_str();
        data->vendorName = device->GetVendor().c_str();
        // Any nonzero value counts as support; a missing node reads as 0, hence false.
        data->dmaSupported = GetNodeValue(device, "DMASupport") != 0;
        data->usb3VisionGuid = GetNodeString(device, "USB3VisionGUID");
        data->usbPortId = GetNodeString(device, "USBPortID");
        // Keeps only the low 32 bits of the 64-bit node value.
        data->usbFileDescriptor = static_cast<std::int32_t>(GetNodeValue(device, "USBFileDescriptor"));
        data->gevIpAddress = GetNodeString(device, "GevDeviceIPAddress");
        data->gevSubnetMask = GetNodeString(device, "GevDeviceSubnetMask");
        data->gevGateway = GetNodeString(device, "GevDeviceGateway");
        data->gevMacAddress = GetNodeString(device, "GevDeviceMACAddress");
    } catch (const TARVEX2::Exceptions::IException&) {
        // A device that stops answering part-way (it went away) is listed with the fields read so far.
    }
}

Vireon::ZylString CamInfoInternal::GetNodeString(TARVEX2::Device* device, const std::string& name) {
    TARVEX2::Node* node = ReadableNode(device, name);
    return node != nullptr ? Vireon::ZylString(node->GetString().c_str()) : Vireon::ZylString();
}

std::int64_t CamInfoInternal::GetNodeValue(TARVEX2::Device* device, const std::string& name) {
    TARVEX2::Node* node = ReadableNode(device, name);
    return node != nullptr ? node->GetInt() : 0;
}
