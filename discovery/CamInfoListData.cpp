#include "discovery/CamInfoListData.h"

#include <utility>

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
    // The list searches at once: its cameras are watched from then on.
    holder.AwaitUnregistered();
    return holder.Connect();
}

}  // namespace

CamInfoListData::CamInfoListData() : loader(WorkingLoader()) {
    // What the first rescan found, also when a listing call failed: the list is there to refresh.
    bool complete = true;
    infos = ListLoader()->RescanAndList(complete);
    // Events from before the list existed are not the application's business.
    loader->GetEventRepeater()->ClearEvents();
}

CamInfoListData::~CamInfoListData() {
    if (loader) {
        loader.reset();
        TARVEX2Interface::GetInstance().Disconnect();
    }
}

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
    // One hold of the rescan mutex: a camera's connect may rescan between a rescan and a listing.
    bool complete = true;
    std::vector<Vireon::CamInfo> found = ListLoader()->RescanAndList(complete);
    if (!complete) {
        // It may lack cameras that are there: the list keeps the cameras it had.
        RaiseTraced<Vireon::NoAccessException>("Could not refresh the camera list!", "",
                                               "Vireon::CamInfoList::Refresh", this);
    }
    const std::size_t before = infos.size();
    infos = std::move(found);
    return infos.size() != before;
}

TARVEX2Interface::Share CamInfoListData::ShareLoader() {
    ScopedLock<Mutex> lock(loaderMutex);
    return TARVEX2Interface::Share(loader);
}

std::optional<Vireon::ZylEvent> CamInfoListData::GetPnPEvent(std::uint32_t timeout) {
    const TARVEX2Interface::Share share = ShareLoader();
    if (!share) {
        return std::nullopt;
    }
    const std::shared_ptr<EventInternal> event = share->GetEventRepeater()->GetEvent(timeout);
    return event ? Vireon::ZylEvent(*event) : Vireon::ZylEvent();
}

void CamInfoListData::ClearPnPEvents() {
    const TARVEX2Interface::Share share = ShareLoader();
    if (share) {
        share->GetEventRepeater()->ClearEvents();
    }
}

bool CamInfoListData::EnablePnPEventCallback(Vireon::ZylEventCallback* callback) {
    const TARVEX2Interface::Share share = ShareLoader();
    if (!share) {
        return false;
    }
    ZylEventManager::CallbackTicket replaced;
    {
        // Filed under loaderMutex: a Cleanup's detach comes either first, and nothing is filed, or
        // after, and its removal takes the callback out.
        ScopedLock<Mutex> lock(loaderMutex);
        if (!loader) {
            return false;
        }
        replaced = loader->GetEventRepeater()->FileCallback(callback, "");
    }
    // Without the lock: the replaced callback's running call may use this list.
    share->GetEventRepeater()->AwaitCalls(replaced);
    return true;
}

void CamInfoListData::DisablePnPEventCallback() {
    const TARVEX2Interface::Share share = ShareLoader();
    if (share) {
        share->GetEventRepeater()->DisableEventCallback("");
    }
}

void CamInfoListData::Cleanup() {
    std::shared_ptr<CTarvex2Loader> detached;
    {
        ScopedLock<Mutex> lock(listMutex);
        ScopedLock<Mutex> loaderLock(loaderMutex);
        detached = std::move(loader);
        infos.clear();
    }
    if (!detached) {
        return;
    }
    // The list's callback goes with the list, whichever thread retires the loader: no call of it
    // starts once Cleanup has returned, and a running one has returned (unless this is it).
    detached->GetEventRepeater()->DisableEventCallback("");
    detached->GetEventRepeater()->ClearEvents();
    detached.reset();
    TARVEX2Interface::GetInstance().Disconnect();
}

void CamInfoListIteratorInternal::Connect(std::vector<Vireon::CamInfo>* list, std::uint64_t position) {
    data->infos = list;
    data->position = position;
}
