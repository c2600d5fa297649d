#include "core/ZylEventRepeater.h"

ZylEventRepeater::~ZylEventRepeater() = default;

void ZylEventRepeater::SetName(const std::string& newName) {
    std::lock_guard<std::mutex> lock(mutex);
    name = newName;
}

void ZylEventRepeater::RepeatEvent(const std::shared_ptr<EventInternal>& event) {
    if (!event) {
        return;
    }
    const std::string key = event->GetIdentifier();
    std::lock_guard<std::mutex> lock(mutex);
    QueueEvent(key, event);
}
