#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace TARVEX2 { class Node; }
class CameraConnector;
class ChunkData;
class FeatureListInternal;

// Private record of a Vireon::Feature. Copies of a feature share the node,
// both lists and the stored values; the camera is only ever referenced weakly.
class FeatureData {
public:
    FeatureData() = default;
    // Takes both lists as they are published.
    FeatureData(const FeatureData& other)
        : node(other.node), camera(other.camera), storedValues(other.storedValues), label(other.label),
          name(other.name)
    {
        std::lock_guard<std::mutex> lock(other.listMutex);
        entries = other.entries;
        selectedFeatures = other.selectedFeatures;
    }
    FeatureData& operator=(const FeatureData&) = delete;
    virtual ~FeatureData() = default;

    TARVEX2::Node* node = nullptr;
    // A bound feature builds each list on first use and publishes it whole under listMutex.
    std::shared_ptr<FeatureListInternal> entries;
    std::shared_ptr<FeatureListInternal> selectedFeatures;
    std::weak_ptr<CameraConnector> camera;
    std::shared_ptr<ChunkData> storedValues;
    std::string label;
    std::string name;

    // Guards `entries` and `selectedFeatures`: one feature object is shared by every thread that
    // looks it up in a camera's list, and binding a polled image copies it. Held only to read or
    // publish a pointer, never across a consumer call, so that a copy never waits for a list being
    // built. Each record has its own.
    mutable std::mutex listMutex;
};
