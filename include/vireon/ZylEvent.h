#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class EventData;

namespace Vireon {

/// A device event of a camera (e.g. "ExposureEnd") or a plug-and-play event ("DeviceAdded",
/// "DeviceRemoved", "DeviceInAccessible"), as polling and event callbacks hand it out. Copies are deep.
///
/// A plain value without locks: one event may be used by one thread at a time. No operation raises.
class VIREON_API ZylEvent {
public:
    /// An empty event.
    ZylEvent();
    ZylEvent(const ZylEvent& other);
    const ZylEvent& operator=(const ZylEvent& other);
    virtual ~ZylEvent();

    /// True for an empty event (a poll that timed out).
    virtual bool IsEmpty() const;
    /// The event's name.
    virtual ZylString GetName() const;
    /// The camera's time stamp when it has one, else the receive time in ns of a monotonic clock.
    virtual std::uint64_t GetTimestamp() const;
    /// The event id: the camera's id of a device event, the fixed id of a plug-and-play event.
    virtual std::uint64_t GetId() const;
    /// The GenTL device id of the camera the event concerns.
    virtual ZylString GetCameraId() const;

protected:
    EventData* data;
};

}  // namespace Vireon
