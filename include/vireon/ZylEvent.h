#pragma once

#include <cstdint>

#include "vireon/VireonExport.h"
#include "vireon/ZylString.h"

class EventData;

namespace Vireon {

// A device event of a camera or a plug-and-play event. Copies are deep.
class VIREON_API ZylEvent {
public:
    ZylEvent();
    ZylEvent(const ZylEvent& other);
    const ZylEvent& operator=(const ZylEvent& other);
    virtual ~ZylEvent();

    virtual bool IsEmpty() const;
    virtual ZylString GetName() const;
    // The camera's time stamp when it has one, else the receive time in ns of a monotonic clock.
    virtual std::uint64_t GetTimestamp() const;
    virtual std::uint64_t GetId() const;
    // The GenTL device id of the camera the event concerns.
    virtual ZylString GetCameraId() const;

protected:
    EventData* data;
};

}  // namespace Vireon
