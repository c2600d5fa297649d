#pragma once

#include <cstdint>

#include "vireon/CamInfo.h"
#include "vireon/VireonExport.h"
#include "vireon/ZylEvent.h"
#include "vireon/ZylEventCallback.h"

class CamInfoListData;
class CamInfoListIteratorData;

namespace Vireon {

/// Walks the descriptions of a CamInfoList. Dereferencing the end, or an iterator attached to no
/// list, gives an empty description. Refresh and Cleanup invalidate iterators taken before; iterating
/// is not guarded against a Refresh on another thread. No operation raises.
class VIREON_API CamInfoListIterator {
public:
    /// Attached to no list.
    CamInfoListIterator();
    CamInfoListIterator(const CamInfoListIterator& other);
    /// Takes the other's list and position.
    CamInfoListIterator& operator=(const CamInfoListIterator& other);
    virtual ~CamInfoListIterator();

    /// Equal at the same position; the lists are not compared.
    virtual bool operator==(const CamInfoListIterator& other) const;
    /// The negation of operator==.
    virtual bool operator!=(const CamInfoListIterator& other) const;

    /// The current description; an empty one at the end.
    CamInfo& operator*() const;
    /// Steps to the next description.
    CamInfoListIterator& operator++();
    /// Steps to the next description and returns the old position.
    CamInfoListIterator operator++(int);

protected:
    CamInfoListIteratorData* data;
};

/// The process-wide list of cameras, U3V first, then GEV, then the rest, each by serial number (as
/// text, byte by byte), together with the plug-and-play events of every camera ("DeviceAdded",
/// "DeviceRemoved", "DeviceInAccessible"). Made and filled by the first Get; refreshed only by Refresh.
///
/// Threads: every operation may be called from any thread. operator[], size, Refresh, begin and end
/// hold the list's lock for their whole length (Refresh during the whole rescan). The plug-and-play
/// operations never take it: GetPnPEvent keeps its time-out during a Refresh and a Cleanup, the
/// list's other operations run while GetPnPEvent waits, and a plug-and-play callback may use the
/// list. References and iterators from before a Refresh or Cleanup are no longer valid. After Cleanup
/// every operation except operator[] and Cleanup raises NoAccessException "CamInfoList is not initialized!".
///
/// Process exit: the list is never destroyed, so callbacks and threads that still use it while the
/// process ends find it. From the start of the library's end (see CamBase), Refresh raises
/// NoAccessException "The consumer library is not available: the process is ending." and keeps the
/// descriptions it had, which the other operations go on reading; no plug-and-play event comes any
/// more, and EnablePnPEventCallback raises the same exception and registers nothing. A first Get
/// from then on raises the same exception. In a child of fork (see CamBase), Get and every
/// operation but Cleanup (which does nothing there) raise NoAccessException "The consumer library
/// is not available in a child of fork: the parent's threads are not in it."
class VIREON_API CamInfoList {
public:
    /// The list; the first call in the process scans the transport layers.
    /// Raises NoAccessException when the consumer library cannot be used.
    static CamInfoList& Get();

    /// The description at the index, valid until the next Refresh or Cleanup.
    /// Raises FeatureAccessException "Could not get cam info at '<index>'! Size is: <n>" for an index
    /// not below size().
    virtual CamInfo& operator[](std::uint64_t index);
    /// Rescans the transport layers; returns whether the number of cameras changed. Raises
    /// NoAccessException once the library has ended for the process, and in a child of fork (see above).
    virtual bool Refresh();
    /// The number of cameras.
    virtual std::uint64_t size();
    /// The next plug-and-play event of any camera, waiting up to timeout milliseconds; an empty event
    /// when none came in time.
    virtual ZylEvent GetPnPEvent(std::uint32_t timeout);
    /// Drops the plug-and-play events waiting to be polled.
    virtual CamInfoList& ClearPnPEvents();
    /// Delivers every plug-and-play event to the callback on the event dispatch thread instead of
    /// queueing it for GetPnPEvent. The callback is kept by reference until DisablePnPEventCallback,
    /// or until an enable of another callback, which waits for its running call as the disable does,
    /// also when a disable took it out first. Raises NoAccessException once the library's end has
    /// begun (see above).
    virtual CamInfoList& EnablePnPEventCallback(ZylEventCallback& callback);
    /// Refused at compile time: the callback is kept by reference, and a temporary would dangle.
    CamInfoList& EnablePnPEventCallback(const ZylEventCallback&& callback) = delete;
    /// Stops delivering to the callback: once it returns, no call of it starts, and it waits for a
    /// running call (also one whose callback another thread's disable took out first), except when
    /// called from inside that call (on the event dispatch thread), where it returns at once. So
    /// outside the callback the callback object may go right after it.
    virtual CamInfoList& DisablePnPEventCallback();
    /// Iterator at the first description.
    virtual CamInfoListIterator begin();
    /// Iterator behind the last description.
    virtual CamInfoListIterator end();
    /// Detaches the list from the device loader for good (the list stays empty); a second call does
    /// nothing. The plug-and-play callback goes as with DisablePnPEventCallback: once Cleanup returns
    /// no call of it starts, and it waits for a running call unless called from inside it.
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
