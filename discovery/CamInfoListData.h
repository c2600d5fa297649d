#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "discovery/TARVEX2Interface.h"
#include "vireon/CamInfo.h"
#include "vireon/CamInfoList.h"
#include "vireon/ZylEvent.h"
#include "vireon/ZylEventCallback.h"

class CTarvex2Loader;

// Private record of the camera list: the descriptions, the list mutex and the loader reference
// that keeps the device loader (and its plug-and-play watcher) alive while the list lives.
// The list mutex is held across the rescan (Refresh): the plug-and-play operations, GetPnPEvent with
// its time-out among them, reach the loader under a lock of its own instead.
class CamInfoListData {
public:
    CamInfoListData();
    CamInfoListData(const CamInfoListData&) = delete;
    CamInfoListData& operator=(const CamInfoListData&) = delete;
    virtual ~CamInfoListData();

    virtual bool IsInitialized() VIREON_REQUIRES(listMutex);
    // Full rescan; whether the number of cameras changed.
    virtual bool Refresh() VIREON_REQUIRES(listMutex);
    // Whether the list still has its loader; takes loaderMutex, not the list mutex.
    bool HasLoader();
    // Plug-and-play operations take loaderMutex only to share the loader, never the list mutex:
    // they may wait for a callback that uses the list, and a Refresh holds it for the whole rescan.
    // Nothing, without waiting, once Cleanup has detached the list; a share of the loader taken
    // before keeps its time-out.
    virtual std::optional<Vireon::ZylEvent> GetPnPEvent(std::uint32_t timeout);
    virtual void ClearPnPEvents();
    // False, filing nothing, once Cleanup has detached the list.
    virtual bool EnablePnPEventCallback(Vireon::ZylEventCallback* callback);
    virtual void DisablePnPEventCallback();
    // Takes the list mutex itself; the caller must not hold it.
    virtual void Cleanup();

    // A short-lived share of the list's loader, taken under loaderMutex: the repeater's calls run
    // on it without any list lock, since they may wait for the dispatch thread, whose callback may
    // be using this list.
    TARVEX2Interface::Share ShareLoader();

    std::vector<Vireon::CamInfo> infos VIREON_GUARDED_BY(listMutex);
    // The list: held across a whole Refresh.
    Mutex listMutex;
    // Changes with the list mutex held too (Cleanup), so that either lock lets a reader see it: a
    // holder of the list mutex reads it through ListLoader().
    std::shared_ptr<CTarvex2Loader> loader VIREON_GUARDED_BY(loaderMutex);
    // Held only to read or replace `loader`, and while EnablePnPEventCallback files its callback
    // (a filing waits for nothing).
    Mutex loaderMutex VIREON_ACQUIRED_AFTER(listMutex);

private:
    const std::shared_ptr<CTarvex2Loader>& ListLoader() const VIREON_REQUIRES(listMutex);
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
