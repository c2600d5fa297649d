/*
 * Builds the queued events by filling the EventData that ZylEvent holds through data. Each one is
 * stamped with the process's monotonic clock and given the queue key that ZylEvent's own copy
 * leaves out.
 */
#include "core/EventInternal.h"

#include <chrono>

#include "core/EventData.h"

namespace {

std::uint64_t MonotonicNanoseconds() {
    // steady_clock stamps can be compared only with one another within the process, not with wall
    // time.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

}  // namespace

EventInternal::EventInternal() = default;

EventInternal::EventInternal(const std::string& name, std::uint64_t id, const std::string& cameraId,
                             std::uint64_t deviceTimestamp) {
    data->valid = true;
    data->name = name;
    data->id = id;
    data->cameraId = cameraId;
    data->deviceTimestamp = deviceTimestamp;
    data->hostTimestamp = MonotonicNanoseconds();
    // Device events are queued under their name.
    data->key = name;
}

EventInternal::EventInternal(const std::string& name, std::uint64_t id, const std::string& deviceId) {
    data->valid = true;
    data->name = name;
    data->id = id;
    data->cameraId = deviceId;
    data->hostTimestamp = MonotonicNanoseconds();
    // Plug-and-play events are queued under their device id.
    data->key = deviceId;
}

// ZylEvent's copy does not carry the key, so without this a copied event would lose its queue.
EventInternal::EventInternal(const EventInternal& other) : ZylEvent(other) { data->key = other.data->key; }

EventInternal& EventInternal::operator=(const EventInternal& other) {
    ZylEvent::operator=(other);
    data->key = other.data->key;
    return *this;
}

EventInternal::~EventInternal() = default;

std::uint64_t EventInternal::GetHostTimestamp() const { return data->hostTimestamp; }

std::string EventInternal::GetIdentifier() const { return data->key; }
