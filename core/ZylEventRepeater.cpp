/*
 * Queues each event a source manager hands over under the event's own identifier, in this
 * repeater's own queues.
 */
#include "core/ZylEventRepeater.h"

ZylEventRepeater::~ZylEventRepeater() = default;

void ZylEventRepeater::SetName(const std::string& newName) {
    ScopedLock<Mutex> lock(eventsMutex);
    name = newName;
}

void ZylEventRepeater::RepeatEvent(const std::shared_ptr<EventInternal>& event) {
    // A null event is dropped without being queued.
    if (!event) {
        return;
    }
    const std::string key = event->GetIdentifier();
    ScopedLock<Mutex> lock(eventsMutex);
    QueueEvent(key, event);
}
