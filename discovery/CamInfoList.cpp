#include "vireon/CamInfoList.h"

#include <optional>
#include <string>

#include "core/Locks.h"
#include "core/ThreadAnnotations.h"
#include "core/TraceMessage.h"
#include "core/TraceValue.h"
#include "core/lifecycle/ForkGate.h"
#include "discovery/CamInfoListData.h"
#include "vireon/ZylException.h"

namespace Vireon {

namespace {

// The list's mutex, taken only outside a child of fork: a parent's thread may have held it at the
// fork, and it stays held there.
class VIREON_SCOPED_CAPABILITY ListLock {
public:
    explicit ListLock(Mutex& mutex) VIREON_ACQUIRE(mutex) : lock(Checked(mutex)) {}
    ~ListLock() VIREON_RELEASE() {}

private:
    static Mutex& Checked(Mutex& mutex) {
        ForkGate::Check();
        return mutex;
    }
    ScopedLock<Mutex> lock;
};

// Every operation but Cleanup refuses to work on a list that was cleaned up.
void RaiseNotInitialized(const char* method, const void* object) {
    RaiseTraced<NoAccessException>("CamInfoList is not initialized!", "", method, object);
}

void RequireInitialized(CamInfoListData& data, const char* method, const void* object)
    VIREON_REQUIRES(data.listMutex) {
    if (!data.IsInitialized()) {
        RaiseNotInitialized(method, object);
    }
}

// For the plug-and-play operations, without the list's mutex: a Refresh holds it for the whole
// rescan, and GetPnPEvent keeps its time-out.
void RequireLoader(CamInfoListData& data, const char* method, const void* object) {
    ForkGate::Check();
    if (!data.HasLoader()) {
        RaiseNotInitialized(method, object);
    }
}

}  // namespace

CamInfoList& CamInfoList::Get() {
    // Never destroyed: plug-and-play callbacks and application threads may still use it while the
    // process's statics are destroyed.
    static CamInfoList* const list = new CamInfoList;
    return *list;
}

CamInfoList::CamInfoList() : data(new CamInfoListData) {}

CamInfoList::~CamInfoList() { delete data; }

CamInfo& CamInfoList::operator[](std::uint64_t index) {
    static constexpr const char* kMethod = "Vireon::CamInfoList::operator []";
    ListLock lock(data->listMutex);
    const std::uint64_t count = data->infos.size();
    if (index >= count) {
        RaiseTraced<FeatureAccessException>(
            "Could not get cam info at '" + std::to_string(index) + "'! Size is: " + std::to_string(count),
            "", kMethod, this);
    }
    RequireInitialized(*data, kMethod, this);
    if (TraceActive()) {
        TraceMessage(1, "Called with " + std::to_string(index), "", kMethod, this);
    }
    return data->infos[index];
}

bool CamInfoList::Refresh() {
    static constexpr const char* kMethod = "Vireon::CamInfoList::Refresh";
    ListLock lock(data->listMutex);
    RequireInitialized(*data, kMethod, this);
    TraceMessage(1, "Called.", "", kMethod, this);
    return data->Refresh();
}

std::uint64_t CamInfoList::size() {
    ListLock lock(data->listMutex);
    RequireInitialized(*data, "Vireon::CamInfoList::size", this);
    return data->infos.size();
}

ZylEvent CamInfoList::GetPnPEvent(std::uint32_t timeout) {
    static constexpr const char* kMethod = "Vireon::CamInfoList::GetPnPEvent";
    RequireLoader(*data, kMethod, this);
    if (TraceActive()) {
        TraceMessage(0, "Called with " + std::to_string(timeout), "", kMethod, this);
    }
    std::optional<ZylEvent> polled = data->GetPnPEvent(timeout);
    if (!polled) {
        RaiseNotInitialized(kMethod, this);  // a Cleanup overtook it
    }
    ZylEvent event = *polled;
    if (TraceActive()) {
        TraceMessage(0, "Returns " + std::to_string(event.GetId()), "", kMethod, this);
    }
    return event;
}

CamInfoList& CamInfoList::ClearPnPEvents() {
    static constexpr const char* kMethod = "Vireon::CamInfoList::ClearPnPEvents";
    RequireLoader(*data, kMethod, this);
    TraceMessage(2, "Called.", "", kMethod, this);
    data->ClearPnPEvents();
    return *this;
}

CamInfoList& CamInfoList::EnablePnPEventCallback(ZylEventCallback& callback) {
    static constexpr const char* kMethod = "Vireon::CamInfoList::EnablePnPEventCallback";
    RequireLoader(*data, kMethod, this);
    if (TraceActive()) {
        TraceMessage(2, "Called with " + TracePointer(&callback), "", kMethod, this);
    }
    if (!data->EnablePnPEventCallback(&callback)) {
        RaiseNotInitialized(kMethod, this);  // a Cleanup overtook it
    }
    return *this;
}

CamInfoList& CamInfoList::DisablePnPEventCallback() {
    static constexpr const char* kMethod = "Vireon::CamInfoList::DisablePnPEventCallback";
    RequireLoader(*data, kMethod, this);
    TraceMessage(2, "Called.", "", kMethod, this);
    data->DisablePnPEventCallback();
    return *this;
}

CamInfoListIterator CamInfoList::begin() {
    ListLock lock(data->listMutex);
    RequireInitialized(*data, "Vireon::CamInfoList::begin", this);
    CamInfoListIteratorInternal iterator;
    iterator.Connect(&data->infos, 0);
    return iterator;
}

CamInfoListIterator CamInfoList::end() {
    ListLock lock(data->listMutex);
    RequireInitialized(*data, "Vireon::CamInfoList::end", this);
    CamInfoListIteratorInternal iterator;
    iterator.Connect(&data->infos, data->infos.size());
    return iterator;
}

void CamInfoList::Cleanup() {
    if (ForkGate::InChild()) {
        return;  // lets go of nothing: the loader's retirement would join the parent's threads
    }
    data->Cleanup();
}

}  // namespace Vireon
