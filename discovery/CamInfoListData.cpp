#include "discovery/CamInfoListData.h"

#include "core/EventInternal.h"
#include "core/TraceMessage.h"
#include "core/ZylEventRepeater.h"
#include "discovery/CTarvex2Loader.h"
#include "discovery/TARVEX2Interface.h"
#include "vireon/ZylException.h"

namespace {

// The loader, once the consumer library is known to work: a list made without it would be
// empty for a reason nobody sees.
std::shared_ptr<CTarvex2Loader> WorkingLoader() {
    TARVEX2Interface& holder = TARVEX2Interface::GetInstance();
    const std::string failure = holder.ConsumerLibraryFailure();
    if (!failure.empty()) {
        RaiseTraced<Vireon::NoAccessException>(failure, "", "Vireon::CamInfoList::Get", nullptr);
    }
    return holder.Connect();
}

}  // namespace

CamInfoListData::CamInfoListData() : loader(WorkingLoader()) {
    Refresh();
    // Events from before the list existed are not the application's business.
    loader->GetEventRepeater()->ClearEvents();
}

CamInfoListData::~CamInfoListData() {
    if (loader) {
        loader.reset();
        TARVEX2Interface::GetInstance().Disconnect();
    }
}

namespace {

// A short-lived share of the list's loader. Repeater calls run on it without the list mutex:
// they may wait for the repeater's dispatch thread, whose callback may be using this list.
class LoaderShare {
public:
    explicit LoaderShare(CamInfoListData& list) {
        ScopedLock<Mutex> lock(list.loaderMutex);
        loader = list.loader;
    }
    LoaderShare(const LoaderShare&) = delete;
    LoaderShare& operator=(const LoaderShare&) = delete;
    ~LoaderShare() {
        if (loader) {
            loader.reset();
            TARVEX2Interface::GetInstance().Disconnect();
        }
    }
    ZylEventRepeater* Repeater() const { return loader ? loader->GetEventRepeater() : nullptr; }

private:
    std::shared_ptr<CTarvex2Loader> loader;
};

}  // namespace

// Not checked by the analysis, which knows `loader` under loaderMutex alone: it changes only with
// the list mutex held too (Cleanup), so that lock alone keeps it.
const std::shared_ptr<CTarvex2Loader>& CamInfoListData::ListLoader() const VIREON_NO_THREAD_SAFETY_ANALYSIS {
    return loader;
}

bool CamInfoListData::IsInitialized() { return ListLoader() != nullptr; }

bool CamInfoListData::HasLoader() {
    ScopedLock<Mutex> lock(loaderMutex);
    return loader != nullptr;
}

bool CamInfoListData::Refresh() {
    // Refused once the library has ended (or in a child of fork), as a connect is.
    const std::string failure = TARVEX2Interface::GetInstance().ConsumerLibraryFailure();
    if (!failure.empty()) {
        throw Vireon::NoAccessException(failure.c_str());
    }
    const std::size_t before = infos.size();
    // One hold of the rescan mutex: a camera's connect may rescan between a rescan and a listing.
    infos = ListLoader()->RescanAndList();
    return infos.size() != before;
}

Vireon::ZylEvent CamInfoListData::GetPnPEvent(std::uint32_t timeout) {
    LoaderShare share(*this);
    if (share.Repeater() == nullptr) {
        return Vireon::ZylEvent();
    }
    const std::shared_ptr<EventInternal> event = share.Repeater()->GetEvent(timeout);
    return event ? Vireon::ZylEvent(*event) : Vireon::ZylEvent();
}

void CamInfoListData::ClearPnPEvents() {
    LoaderShare share(*this);
    if (share.Repeater() != nullptr) {
        share.Repeater()->ClearEvents();
    }
}

void CamInfoListData::EnablePnPEventCallback(Vireon::ZylEventCallback* callback) {
    LoaderShare share(*this);
    if (share.Repeater() != nullptr) {
        share.Repeater()->EnableEventCallback(callback, "");
    }
}

void CamInfoListData::DisablePnPEventCallback() {
    LoaderShare share(*this);
    if (share.Repeater() != nullptr) {
        share.Repeater()->DisableEventCallback("");
    }
}

void CamInfoListData::Cleanup() {
    std::shared_ptr<CTarvex2Loader> detached;
    {
        ScopedLock<Mutex> lock(mutex);
        ScopedLock<Mutex> loaderLock(loaderMutex);
        detached = std::move(loader);
        infos.clear();
    }
    if (!detached) {
        return;
    }
    detached->GetEventRepeater()->ClearEvents();
    detached.reset();
    TARVEX2Interface::GetInstance().Disconnect();
}

void CamInfoListIteratorInternal::Connect(std::vector<Vireon::CamInfo>* list, std::uint64_t position) {
    data->infos = list;
    data->position = position;
}
