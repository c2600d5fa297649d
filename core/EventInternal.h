#pragma once

#include <cstdint>
#include <string>

#include "vireon/ZylEvent.h"

// An event as the event managers queue it: a ZylEvent that also carries its queue key (the event name
// for device events, the device id for plug-and-play events). Shared by pointer between a source
// manager and its repeaters.
class EventInternal : public Vireon::ZylEvent {
public:
    // Empty event.
    EventInternal();
    // Device event; key = name, host time stamp = now.
    EventInternal(const std::string& name, std::uint64_t id, const std::string& cameraId,
                  std::uint64_t deviceTimestamp);
    // Plug-and-play event; camera id and key = deviceId, device time stamp 0, host time stamp = now.
    EventInternal(const std::string& name, std::uint64_t id, const std::string& deviceId);
    // Both copy all seven fields, the key included.
    EventInternal(const EventInternal& other);
    EventInternal& operator=(const EventInternal& other);
    ~EventInternal() override;

    // Nanoseconds of the monotonic clock when the event was made.
    virtual std::uint64_t GetHostTimestamp() const;
    virtual std::string GetIdentifier() const;
};
