#pragma once

#include <string>

namespace TARVEX2 {
class Device;
class Node;
class NodeMap;
}  // namespace TARVEX2

// Node look-ups that treat an absent node as "not there" instead of as a failure.
// Consumer-library failures other than absence still raise.

// The named node of a node map, or null when the map is null or lacks it.
TARVEX2::Node* FindNode(TARVEX2::NodeMap* nodeMap, const char* name);

// The named node of the camera's remote node map; null when the device is closed or lacks it.
TARVEX2::Node* FindRemoteNode(TARVEX2::Device* device, const char* name);

// The named node of the node map of the device's parent interface, or null.
TARVEX2::Node* FindInterfaceNode(TARVEX2::Device* device, const char* name);
