#pragma once

#include <cstdint>

#include "vireon/CamInfo.h"
#include "vireon/VireonExport.h"
#include "vireon/ZylEvent.h"
#include "vireon/ZylEventCallback.h"

class CamInfoListData;
class CamInfoListIteratorData;

namespace Vireon {

// Walks the descriptions of a CamInfoList. Dereferencing the end, or an iterator attached to no
// list, gives an empty description. Refresh and Cleanup invalidate iterators taken before.
class VIREON_API CamInfoListIterator {
public:
    CamInfoListIterator();
    CamInfoListIterator(const CamInfoListIterator& other);
    CamInfoListIterator& operator=(const CamInfoListIterator& other);
    virtual ~CamInfoListIterator();

    // Compare positions only.
    virtual bool operator==(const CamInfoListIterator& other) const;
    virtual bool operator!=(const CamInfoListIterator& other) const;

    CamInfo& operator*() const;
    CamInfoListIterator& operator++();
    CamInfoListIterator operator++(int);

protected:
    CamInfoListIteratorData* data;
};

// The process-wide list of cameras, U3V first, then GEV, then the rest, each by serial number,
// together with the plug-and-play events of every camera.
class VIREON_API CamInfoList {
public:
    static CamInfoList& Get();

    virtual CamInfo& operator[](std::uint64_t index);
    // Rescans; returns whether the number of cameras changed.
    virtual bool Refresh();
    virtual std::uint64_t size();
    // Waits up to timeout milliseconds; an empty event when none came in time.
    virtual ZylEvent GetPnPEvent(std::uint32_t timeout);
    virtual CamInfoList& ClearPnPEvents();
    // The callback is kept by reference until DisablePnPEventCallback.
    virtual CamInfoList& EnablePnPEventCallback(ZylEventCallback& callback);
    virtual CamInfoList& DisablePnPEventCallback();
    virtual CamInfoListIterator begin();
    virtual CamInfoListIterator end();
    // Detaches the list from the device loader for good.
    virtual void Cleanup();

protected:
    CamInfoList();
    CamInfoList(const CamInfoList&) = delete;
    CamInfoList& operator=(const CamInfoList&) = delete;
    virtual ~CamInfoList();

private:
    CamInfoListData* data;
};

}  // namespace Vireon
