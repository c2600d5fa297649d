#pragma once

#include <memory>
#include <string>
#include <utility>

#include "core/Locks.h"

namespace TARVEX2 { class Node; }
class CameraConnector;
class ChunkData;
class FeatureListInternal;

// Private record of a Vireon::Feature. Copies of a feature share the node,
// both lists and the stored values; the camera is only ever referenced weakly.
class FeatureData {
public:
    FeatureData() = default;
    // Takes both lists as they are published (read in PublishedLists, where the analysis checks
    // the lock; this object is not shared yet).
    FeatureData(const FeatureData& other)
        : node(other.node), camera(other.camera), storedValues(other.storedValues), label(other.label),
          name(other.name)
    {
        Lists lists = other.PublishedLists();
        entries = std::move(lists.entries);
        selectedFeatures = std::move(lists.selectedFeatures);
    }
    FeatureData& operator=(const FeatureData&) = delete;
    virtual ~FeatureData() = default;

    enum class List { Entries, SelectedFeatures };

    // The list as published, null before.
    std::shared_ptr<FeatureListInternal> Published(List which) const VIREON_EXCLUDES(listMutex)
    {
        ScopedLock<Mutex> lock(listMutex);
        if (which == List::Entries) {
            return entries;
        }
        return selectedFeatures;
    }

    // Publishes `built` unless a list was published before; returns the list published.
    std::shared_ptr<FeatureListInternal> Publish(List which, std::shared_ptr<FeatureListInternal> built)
        VIREON_EXCLUDES(listMutex)
    {
        ScopedLock<Mutex> lock(listMutex);
        std::shared_ptr<FeatureListInternal>& list = Slot(which);
        if (!list) {
            list = std::move(built);
        }
        return list;
    }

    TARVEX2::Node* node = nullptr;
    std::weak_ptr<CameraConnector> camera;
    std::shared_ptr<ChunkData> storedValues;
    std::string label;
    std::string name;

private:
    struct Lists {
        std::shared_ptr<FeatureListInternal> entries;
        std::shared_ptr<FeatureListInternal> selectedFeatures;
    };
    // Both lists as published, read together.
    Lists PublishedLists() const VIREON_EXCLUDES(listMutex)
    {
        ScopedLock<Mutex> lock(listMutex);
        return Lists{entries, selectedFeatures};
    }

    // The lists are reached through this or by name only: clang's analysis does not follow a guarded
    // field through a conditional expression or a returned reference, so the caller holds the lock.
    std::shared_ptr<FeatureListInternal>& Slot(List which) VIREON_REQUIRES(listMutex)
    {
        if (which == List::Entries) {
            return entries;
        }
        return selectedFeatures;
    }

    // A bound feature builds each list on first use and publishes it whole; a stored one gets them
    // as it is made.
    std::shared_ptr<FeatureListInternal> entries VIREON_GUARDED_BY(listMutex);
    std::shared_ptr<FeatureListInternal> selectedFeatures VIREON_GUARDED_BY(listMutex);

    // Guards `entries` and `selectedFeatures`: one feature object is shared by every thread that
    // looks it up in a camera's list, and binding a polled image copies it. Held only to read or
    // publish a pointer, never across a consumer call, so that a copy never waits for a list being
    // built. Each record has its own.
    mutable Mutex listMutex;
};
