#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylEvent.h"

namespace Vireon {

/// Receives events: derive, override EventCallback and register with CamBase::EnableEventCallback,
/// CamBase::EnablePnPEventCallback or CamInfoList::EnablePnPEventCallback. The object must stay alive
/// until it is unregistered.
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
