/*
 * Resolves a named node from a node map, a device's remote map or its parent interface's map,
 * giving null for a null map or device, a closed device, a missing parent or an absent node; other
 * library failures propagate.
 */
#include "discovery/NodeLookup.h"

#include "tarvex2/tarvex2.h"

TARVEX2::Node* FindNode(TARVEX2::NodeMap* nodeMap, const char* name) {
    if (nodeMap == nullptr || !nodeMap->GetNodePresent(name)) {
        return nullptr;
    }
    return nodeMap->GetNode(name);
}

TARVEX2::Node* FindRemoteNode(TARVEX2::Device* device, const char* name) {
    if (device == nullptr || !device->IsOpen()) {
        return nullptr;
    }
    return FindNode(device->GetRemoteNodeList(), name);
}

TARVEX2::Node* FindInterfaceNode(TARVEX2::Device* device, const char* name) {
    TARVEX2::Interface* parent = device != nullptr ? device->GetParent() : nullptr;
    return parent != nullptr ? FindNode(parent->GetNodeList(), name) : nullptr;
}
