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
    virtual ~FeatureData() = default;

    TARVEX2::Node* node = nullptr;
    std::shared_ptr<FeatureListInternal> entries;
    std::shared_ptr<FeatureListInternal> selectedFeatures;
    std::weak_ptr<CameraConnector> camera;
    std::shared_ptr<ChunkData> storedValues;
    std::string label;
    std::string name;

    // Guards the lazy building of `entries` and `selectedFeatures`: one feature object is shared
    // by every thread that looks it up in a camera's list. Each record has its own.
    struct OwnMutex {
        OwnMutex() = default;
        OwnMutex(const OwnMutex&) {}
        OwnMutex& operator=(const OwnMutex&) { return *this; }
        std::mutex mutex;
    };
    mutable OwnMutex listBuild;
};
