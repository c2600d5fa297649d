#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace TARVEX2 {
class Device;
class Node;
class NodeMap;
class String;
}  // namespace TARVEX2

// Decides whether one device is the device that an identifier names. The identifier and the device
// are per-call state: set them, then ask MatchAddress and MatchAny. No test raises.
class DeviceMatcher {
public:
    DeviceMatcher();
    DeviceMatcher(const DeviceMatcher&) = delete;
    DeviceMatcher& operator=(const DeviceMatcher&) = delete;
    virtual ~DeviceMatcher();

    // Whether the node holds the address that the identifier spells, pieces in base 10 or 16.
    // With the zero separator only the node's text is compared.
    virtual bool CompareDecimalAddress(TARVEX2::Node* node, char separator);
    virtual bool CompareHexAddress(TARVEX2::Node* node, char separator);
    // The identifier names the device other than as an address (an empty one names every device).
    virtual bool MatchAny();
    // The identifier is an IPv4 or MAC address and it is the device's.
    virtual bool MatchAddress();
    virtual bool MatchTLType();
    virtual bool MatchModel();
    virtual bool MatchInterfaceName();
    virtual bool MatchInterfaceAddress();
    virtual bool MatchUsbPortId();
    virtual bool MatchUsb3Guid();
    virtual bool MatchSerialNumber();
    virtual bool MatchUserId();
    virtual bool MatchDeviceId();
    virtual bool MatchMacAddress(char separator);
    virtual bool MatchIpAddress(char separator);
    // Points the parent interface's "DeviceSelector" at the device; false when not found.
    virtual bool SelectOnInterface();

    void SetIdentifier(std::string text);
    void SetDevice(TARVEX2::Device* candidate);

    TARVEX2::Device* device = nullptr;
    std::string identifier;

private:
    bool CompareAddress(TARVEX2::Node* node, char separator, int base);
    // The address node of the device's interface entry, or else the camera's own address node.
    bool MatchSelectedOrRemote(const char* interfaceNode, const char* remoteNode, char separator, int base);
    // Whether a present node's text equals the identifier, ignoring case.
    bool NodeTextMatches(TARVEX2::Node* node);
    // Tries the selector position where the device was seen last; true when it is still there.
    bool SelectRemembered(TARVEX2::NodeMap* nodes, TARVEX2::Node* selector, TARVEX2::Node* idNode,
                          const TARVEX2::String& id, std::int64_t minimum, std::int64_t maximum,
                          std::int64_t increment);

    // (interface node map, device id) -> "DeviceSelector" value where a walk saw the id. A hint only:
    // every use checks the id again; a miss walks the whole range and learns every position anew. It
    // turns matching among N cameras on one interface from N walks of N steps into one walk.
    std::map<std::pair<const TARVEX2::NodeMap*, std::string>, std::int64_t> selectorPositions;
};
