#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "vireon/CamInfo.h"
#include "vireon/CamInfoList.h"
#include "vireon/ZylEvent.h"
#include "vireon/ZylEventCallback.h"

class CTarvex2Loader;

// Private record of the camera list: the descriptions, the list mutex and the loader reference
// that keeps the device loader (and its plug-and-play watcher) alive while the list lives.
class CamInfoListData {
public:
    CamInfoListData();
    CamInfoListData(const CamInfoListData&) = delete;
    CamInfoListData& operator=(const CamInfoListData&) = delete;
    virtual ~CamInfoListData();

    // The caller holds the list mutex for these two and Refresh.
    virtual bool IsInitialized();
    // Full rescan; whether the number of cameras changed.
    virtual bool Refresh();
    // Plug-and-play operations take the list mutex only to share the loader: the caller must not
    // hold it, since they may wait for a callback that uses the list.
    virtual Vireon::ZylEvent GetPnPEvent(std::uint32_t timeout);
    virtual void ClearPnPEvents();
    virtual void EnablePnPEventCallback(Vireon::ZylEventCallback* callback);
    virtual void DisablePnPEventCallback();
    // Takes the list mutex itself; the caller must not hold it.
    virtual void Cleanup();

    std::vector<Vireon::CamInfo> infos;
    std::mutex mutex;
    std::shared_ptr<CTarvex2Loader> loader;
};

// Private record of a camera-list iterator.
class CamInfoListIteratorData {
public:
    virtual ~CamInfoListIteratorData() = default;

    std::vector<Vireon::CamInfo>* infos = nullptr;
    // Handed out when the position has no description.
    Vireon::CamInfo empty;
    std::uint64_t position = 0;
};

// The iterators that begin and end attach to the list's descriptions.
class CamInfoListIteratorInternal : public Vireon::CamInfoListIterator {
public:
    virtual void Connect(std::vector<Vireon::CamInfo>* infos, std::uint64_t position);
};
