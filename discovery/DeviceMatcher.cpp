/*
 * Decides whether one device matches an identifier by trying many tests on the device's own
 * properties, its camera's remote node map and its parent interface's node map. Every test runs
 * inside Guarded, so a raising library call ends that test with what it had found so far. Address
 * tests compare a node's text first and then, given a separator, compare the node's integer with
 * the identifier packed into a number. Tests on the interface's per-device nodes first point its
 * DeviceSelector at the device through SelectOnInterface, which remembers every position a walk
 * saw in selectorPositions for later calls.
 */
#include "discovery/DeviceMatcher.h"

#include <optional>
#include <utility>

#include "core/BestEffort.h"
#include "discovery/AddressText.h"
#include "discovery/EqualsIgnoreCase.h"
#include "discovery/NodeLookup.h"
#include "discovery/SelectorWalk.h"
#include "tarvex2/tarvex2.h"

namespace {

// Runs the steps of one test in order. A failure ends the test with what was found before it.
template <class Steps>
bool Guarded(Steps&& steps) {
    // Starts false, so a test that raises before setting it is a miss; one that set true and then
    // raised still counts as a match.
    bool found = false;
    BestEffort([&] { steps(found); });
    return found;
}

}  // namespace

DeviceMatcher::DeviceMatcher() = default;

DeviceMatcher::~DeviceMatcher() = default;

void DeviceMatcher::SetIdentifier(std::string text) { identifier = std::move(text); }

void DeviceMatcher::SetDevice(TARVEX2::Device* candidate) { device = candidate; }

bool DeviceMatcher::CompareDecimalAddress(TARVEX2::Node* node, char separator) {
    return CompareAddress(node, separator, 10);
}

bool DeviceMatcher::CompareHexAddress(TARVEX2::Node* node, char separator) {
    return CompareAddress(node, separator, 16);
}

bool DeviceMatcher::CompareAddress(TARVEX2::Node* node, char separator, int base) {
    return Guarded([&](bool& found) {
        found = EqualsIgnoreCase(node->GetValue().str(), identifier);
        // The zero separator, as MatchAny passes, limits the test to the text comparison.
        if (found || separator == '\0' || identifier.empty()) {
            return;
        }
        const std::optional<std::uint64_t> packed = PackAddress(identifier, separator, base);
        // An identifier that does not pack, or packs to zero, leaves the text result (false)
        // standing.
        if (packed && *packed != 0) {
            found = node->GetInt() == static_cast<std::int64_t>(*packed);
        }
    });
}

bool DeviceMatcher::NodeTextMatches(TARVEX2::Node* node) {
    return node != nullptr && EqualsIgnoreCase(node->GetValue().str(), identifier);
}

// The test is called before `|| any`, so no earlier match skips a later test; an empty identifier
// returns true yet still runs all of them.
bool DeviceMatcher::MatchAny() {
    if (device == nullptr) {
        return false;
    }
    // Every test runs each time; the order is part of the behaviour (tests may move selectors).
    bool any = identifier.empty();
    any = MatchTLType() || any;
    any = MatchModel() || any;
    any = MatchInterfaceName() || any;
    any = MatchInterfaceAddress() || any;
    any = MatchUsbPortId() || any;
    any = MatchUsb3Guid() || any;
    any = MatchSerialNumber() || any;
    any = MatchUserId() || any;
    any = MatchDeviceId() || any;
    any = MatchMacAddress('\0') || any;
    any = MatchIpAddress('\0') || any;
    return any;
}

// Unlike MatchAny, this passes the form's separator, so the node's integer is compared with the
// packed identifier as well as its text.
bool DeviceMatcher::MatchAddress() {
    if (device == nullptr || identifier.empty()) {
        return false;
    }
    const AddressForm form = ClassifyAddress(identifier);
    switch (form) {
        case AddressForm::IPv4:
            return MatchIpAddress(AddressSeparator(form));
        case AddressForm::MacColon:
        case AddressForm::MacHyphen:
        case AddressForm::MacUnderscore:
            return MatchMacAddress(AddressSeparator(form));
        case AddressForm::None:
            break;
    }
    return false;
}

bool DeviceMatcher::MatchTLType() {
    return Guarded([&](bool& found) { found = EqualsIgnoreCase(device->GetTLType().str(), identifier); });
}

bool DeviceMatcher::MatchModel() {
    return Guarded([&](bool& found) {
        found = EqualsIgnoreCase(device->GetModel().str(), identifier);
        // The camera's DeviceModelName is only reached while the device is open, through
        // FindRemoteNode.
        found = found || NodeTextMatches(FindRemoteNode(device, "DeviceModelName"));
    });
}

bool DeviceMatcher::MatchInterfaceName() {
    return Guarded([&](bool& found) {
        TARVEX2::Interface* parent = device->GetParent();
        found = parent != nullptr && EqualsIgnoreCase(parent->GetDisplayName().str(), identifier);
    });
}

bool DeviceMatcher::MatchInterfaceAddress() {
    return Guarded([&](bool& found) {
        TARVEX2::Node* node = FindInterfaceNode(device, "GevInterfaceSubnetIPAddress");
        found = node != nullptr && CompareDecimalAddress(node, '.');
    });
}

bool DeviceMatcher::MatchUsbPortId() {
    return Guarded([&](bool& found) { found = NodeTextMatches(FindNode(device->GetNodeList(), "USBPortID")); });
}

bool DeviceMatcher::MatchUsb3Guid() {
    return Guarded(
        [&](bool& found) { found = NodeTextMatches(FindNode(device->GetNodeList(), "USB3VisionGUID")); });
}

bool DeviceMatcher::MatchSerialNumber() {
    return Guarded([&](bool& found) {
        found = EqualsIgnoreCase(device->GetSerialNumber().str(), identifier);
        // Tried in turn: the device's serial, then the camera's DeviceSerialNumber, then its
        // DeviceID node.
        found = found || NodeTextMatches(FindRemoteNode(device, "DeviceSerialNumber"));
        found = found || NodeTextMatches(FindRemoteNode(device, "DeviceID"));
    });
}

bool DeviceMatcher::MatchUserId() {
    return Guarded([&](bool& found) {
        // The interface's DeviceUserID is read only once the selector points at this device;
        // otherwise only the camera's own node is tried.
        if (SelectOnInterface()) {
            found = NodeTextMatches(FindInterfaceNode(device, "DeviceUserID"));
        }
        found = found || NodeTextMatches(FindRemoteNode(device, "DeviceUserID"));
    });
}

bool DeviceMatcher::MatchDeviceId() {
    return Guarded([&](bool& found) { found = EqualsIgnoreCase(device->GetID().str(), identifier); });
}

bool DeviceMatcher::MatchMacAddress(char separator) {
    return MatchSelectedOrRemote("GevDeviceMACAddress", "GevMACAddress", separator, 16);
}

bool DeviceMatcher::MatchIpAddress(char separator) {
    return MatchSelectedOrRemote("GevDeviceIPAddress", "GevCurrentIPAddress", separator, 10);
}

bool DeviceMatcher::MatchSelectedOrRemote(const char* interfaceNode, const char* remoteNode, char separator,
                                          int base) {
    // Base 16 selects the hex comparison, anything else the decimal one; a null node is a miss.
    auto compare = [&](TARVEX2::Node* node) {
        return node != nullptr &&
               (base == 16 ? CompareHexAddress(node, separator) : CompareDecimalAddress(node, separator));
    };
    return Guarded([&](bool& found) {
        if (SelectOnInterface()) {
            found = compare(FindInterfaceNode(device, interfaceNode));
        }
        found = found || compare(FindRemoteNode(device, remoteNode));
    });
}

bool DeviceMatcher::SelectOnInterface() {
    return Guarded([&](bool& found) {
        TARVEX2::Interface* parent = device->GetParent();
        TARVEX2::NodeMap* nodes = parent != nullptr ? parent->GetNodeList() : nullptr;
        TARVEX2::Node* selector = FindNode(nodes, "DeviceSelector");
        TARVEX2::Node* idNode = FindNode(nodes, "DeviceID");
        // Without both nodes on the interface there is nothing to select, and the result stays
        // false.
        if (selector == nullptr || idNode == nullptr) {
            return;
        }
        const TARVEX2::String id = device->GetID();
        const std::int64_t minimum = selector->GetIntMin();
        const std::int64_t maximum = selector->GetIntMax();
        const std::int64_t increment = selector->GetIntInc();
        if (SelectRemembered(nodes, selector, idNode, id, minimum, maximum, increment)) {
            found = true;
            return;
        }
        // One walk over the whole range learns every device's position, so that matching among N
        // devices walks once, not once per device. The selector ends where the device was found.
        std::map<std::string, std::int64_t> seen;
        // Returning false keeps the walk going, so every position in the range is visited and
        // recorded.
        WalkSelector(minimum, maximum, increment, [&](std::int64_t value) {
            selector->SetInt(value);
            seen.emplace(idNode->GetValue().str(), value);  // the first position of an id, as a walk finds it
            return false;
        });
        // Overwrites older positions of the same map and id, since the walk just saw where each id
        // is now.
        for (auto& position : seen) {
            selectorPositions[{nodes, position.first}] = position.second;
        }
        const auto here = seen.find(id.str());
        if (here != seen.end()) {
            // After the walk the selector holds the last position visited, so it is set back to
            // the device's own.
            selector->SetInt(here->second);
            found = true;
        }
    });
}

bool DeviceMatcher::SelectRemembered(TARVEX2::NodeMap* nodes, TARVEX2::Node* selector, TARVEX2::Node* idNode,
                                     const TARVEX2::String& id, std::int64_t minimum, std::int64_t maximum,
                                     std::int64_t increment) {
    // Keyed by node map and id, so the same id under two interfaces keeps two positions.
    const auto remembered = selectorPositions.find({nodes, id.str()});
    if (remembered == selectorPositions.end()) {
        return false;
    }
    const std::int64_t value = remembered->second;
    // Only a position that the walk would visit: on the increment's grid, within the range.
    const bool inRange = minimum <= value && value <= maximum;
    // For example, minimum 0 and increment 2 accept 6 but not 5; the unsigned subtraction wraps
    // instead of overflowing, and an increment below 1 accepts only the minimum.
    const bool onGrid = value == minimum || (increment >= 1 && (static_cast<std::uint64_t>(value) -
                                                                static_cast<std::uint64_t>(minimum)) %
                                                                       static_cast<std::uint64_t>(increment) ==
                                                                   0);
    if (!inRange || !onGrid) {
        return false;
    }
    // A remembered position that cannot be selected or read counts as a miss: the caller walks.
    return BestEffortOr(false, [&]() -> bool {
        selector->SetInt(value);
        return idNode->GetValue() == id;
    });
}
