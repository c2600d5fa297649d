/*
 * Plain field record behind a CamInfo; strings start empty, dmaSupported false and
 * usbFileDescriptor 0, which is what a description keeps for any field its device never filled.
 */
#pragma once

#include <cstdint>

#include "vireon/ZylString.h"

// Private record of a CamInfo.
class CamInfoData {
public:
    virtual ~CamInfoData() = default;

    Vireon::ZylString id;
    Vireon::ZylString modelName;
    Vireon::ZylString serialNumber;
    Vireon::ZylString tlType;
    Vireon::ZylString vendorName;
    bool dmaSupported = false;
    Vireon::ZylString usb3VisionGuid;
    Vireon::ZylString usbPortId;
    std::int32_t usbFileDescriptor = 0;
    Vireon::ZylString gevIpAddress;
    Vireon::ZylString gevSubnetMask;
    Vireon::ZylString gevGateway;
    Vireon::ZylString gevMacAddress;
};
