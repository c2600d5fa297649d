// The connector's lists (features, runtime information, chunks, events): each is replaced whole
// under listMutex, never filled in place, so a reader keeps the list it got.

#include "camera/CameraConnector.h"

#include <string>
#include <utility>

#include "camera/TraceLine.h"
#include "discovery/CTarvex2Loader.h"
#include "feature/FeatureListInternal.h"
#include "tarvex2/tarvex2.h"
#include "vireon/ZylStringList.h"

void CameraConnector::ResetLists() {
    auto features = std::make_shared<FeatureListInternal>();
    auto chunks = std::make_shared<Vireon::ZylStringList>();
    auto runtimeInfo = std::make_shared<FeatureListInternal>();
    auto events = std::make_shared<Vireon::ZylStringList>();
    ScopedLock<BoostMutex> lock(listMutex);
    // The old lists stay whole for whoever holds them; they are released outside the lock.
    featureList.swap(features);
    chunkList.swap(chunks);
    runtimeInfoList.swap(runtimeInfo);
    eventList.swap(events);
}

void CameraConnector::PublishFeatureList(std::shared_ptr<FeatureListInternal> list) {
    ScopedLock<BoostMutex> lock(listMutex);
    featureList.swap(list);
}

void CameraConnector::LogFeature(const std::string& name) {
    std::string text;
    {
        ScopedLock<OwnedMutex> lock(stateMutex);
        TARVEX2::NodeMap* remote = device != nullptr ? device->GetRemoteNodeList() : nullptr;
        if (remote != nullptr) {
            text = loader->GetNodeValueText(name, remote);
        }
    }
    if (text.empty()) {
        text = "not supported.";
    }
    VIREON_TRACE(2, Label(), "CameraConnector::LogFeature", this, name + " is " + text);
}

// The getters take only listMutex (not stateMutex): a list is handed out whole, and a reader
// that runs during a re-initialisation gets the list that was current before it.
std::shared_ptr<FeatureListInternal> CameraConnector::GetFeatureList() {
    ScopedLock<BoostMutex> lock(listMutex);
    return featureList;
}

std::shared_ptr<FeatureListInternal> CameraConnector::GetRuntimeInfoList() {
    ScopedLock<BoostMutex> lock(listMutex);
    return runtimeInfoList;
}

std::shared_ptr<Vireon::ZylStringList> CameraConnector::GetAvailableChunks() {
    ScopedLock<BoostMutex> lock(listMutex);
    return chunkList;
}

std::shared_ptr<Vireon::ZylStringList> CameraConnector::GetAvailableEvents() {
    ScopedLock<BoostMutex> lock(listMutex);
    return eventList;
}

std::shared_ptr<Vireon::ZylStringList> CameraConnector::GetEnabledEvents() {
    ScopedLock<BoostMutex> lock(listMutex);
    return enabledEventList;
}

namespace {

// `mutex` is the lock of `slot`, which the caller holds; named for the thread-safety analysis alone.
template <class List>
std::shared_ptr<List> PublishUnlessReplaced([[maybe_unused]] CameraConnector::BoostMutex& mutex,
                                            std::shared_ptr<List>& slot,
                                            const std::shared_ptr<List>& expected,
                                            std::shared_ptr<List> filled) VIREON_REQUIRES(mutex) {
    if (slot == expected) {
        slot = std::move(filled);
    }
    return slot;
}

}  // namespace

std::shared_ptr<Vireon::ZylStringList> CameraConnector::PublishAvailableChunks(
    const std::shared_ptr<Vireon::ZylStringList>& expected, std::shared_ptr<Vireon::ZylStringList> filled) {
    ScopedLock<BoostMutex> lock(listMutex);
    return PublishUnlessReplaced(listMutex, chunkList, expected, std::move(filled));
}

std::shared_ptr<Vireon::ZylStringList> CameraConnector::PublishAvailableEvents(
    const std::shared_ptr<Vireon::ZylStringList>& expected, std::shared_ptr<Vireon::ZylStringList> filled) {
    ScopedLock<BoostMutex> lock(listMutex);
    return PublishUnlessReplaced(listMutex, eventList, expected, std::move(filled));
}

void CameraConnector::PublishEnabledEvents(std::shared_ptr<Vireon::ZylStringList> list) {
    ScopedLock<BoostMutex> lock(listMutex);
    enabledEventList.swap(list);
}

void CameraConnector::AddRuntimeInfo(const std::string& category, TARVEX2::INode* module) {
    if (module == nullptr) {
        return;
    }
    TARVEX2::NodeMap* tree = module->GetNodeTree();
    if (tree == nullptr) {
        return;
    }
    auto it = tree->find(category);
    if (it == tree->end()) {
        return;
    }
    TARVEX2::NodeMap* nodes = it->GetNodeList();
    // Copy, extend, publish: readers keep the list they have. Init (plug-and-play thread) and a
    // stream start (application thread) may extend it at once; the later one builds again.
    for (;;) {
        const std::shared_ptr<FeatureListInternal> current = GetRuntimeInfoList();
        auto extended = std::make_shared<FeatureListInternal>(*current);
        extended->Connect(nodes, weak_from_this());
        ScopedLock<BoostMutex> lock(listMutex);
        if (PublishUnlessReplaced(listMutex, runtimeInfoList, current, extended) == extended) {
            return;
        }
    }
}
