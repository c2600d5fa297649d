#pragma once

#include <memory>
#include <string>

#include "core/ZylEventManager.h"

// Event manager that receives every event of a source manager (registered with AddRepeater) into
// queues of its own; it does not pass events on to repeaters of its own.
class ZylEventRepeater : public ZylEventManager {
public:
    ~ZylEventRepeater() override;

    virtual void SetName(const std::string& newName);
    // Called by the source manager with the source's mutex held, which is taken before the
    // repeater's (an order between two managers' locks, which the analysis does not check).
    virtual void RepeatEvent(const std::shared_ptr<EventInternal>& event);

private:
    std::string name VIREON_GUARDED_BY(eventsMutex);
};
