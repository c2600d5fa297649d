#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylEvent.h"

namespace Vireon {

/// Receives events: derive, override EventCallback and register with CamBase::EnableEventCallback,
/// CamBase::EnablePnPEventCallback or CamInfoList::EnablePnPEventCallback. The object must stay alive
/// until it is unregistered (disabled, or replaced: enabled another callback in its place), or for a
/// camera's callbacks until the last object of that camera is gone (camera objects and their copies,
/// CamUtils, CamFile, CamUpdate). After either no call starts, and one under way is waited for, unless
/// it happens inside that call, also when another thread's disable or the process's end took the
/// callback out first: a callback that waits for the thread that lets go of its camera, or
/// that replaces it, deadlocks, and so do callbacks that drop each other's camera at the same moment.
/// A callback may drop another camera when that camera's callbacks do not drop its own at the same
/// moment. While the process ends (see CamBase) such a wait lasts only until the end's deadline and
/// never waits for the call in which the process exits.
class VIREON_API ZylEventCallback {
public:
    ZylEventCallback();
    ZylEventCallback(const ZylEventCallback& other);
    ZylEventCallback& operator=(const ZylEventCallback& other);
    virtual ~ZylEventCallback();

    /// Called with each event on the library's event dispatch thread, never on the registering
    /// thread. Callbacks of one source run one at a time, in event order. Any exception it raises is
    /// caught and traced at level 4, and delivery goes on with the next event; one raised by the
    /// callback for all names skips the event's callback for its own name. The default does nothing.
    virtual void EventCallback(const ZylEvent& event);
};

}  // namespace Vireon
