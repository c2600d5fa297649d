#pragma once

#include "vireon/VireonExport.h"
#include "vireon/ZylEvent.h"

namespace Vireon {

// Derive and register to receive events on the event dispatch thread. The object must stay alive
// until it is unregistered. Callbacks of one source run one at a time, in event order.
class VIREON_API ZylEventCallback {
public:
    ZylEventCallback();
    ZylEventCallback(const ZylEventCallback& other);
    ZylEventCallback& operator=(const ZylEventCallback& other);
    virtual ~ZylEventCallback();

    virtual void EventCallback(const ZylEvent& event);
};

}  // namespace Vireon
