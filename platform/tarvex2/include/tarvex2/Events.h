#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvex2/Export.h"
#include "tarvex2/String.h"

namespace TARVEX2 {

class Buffer;

namespace detail {
struct EventAccess;
}

namespace Events {

// Event modes of the Register...Event calls.
enum EventMode : int {
    EVENTMODE_UNREGISTERED = 0,
    EVENTMODE_POLLING = 1,        // events queue up and are fetched with Get...Event
    EVENTMODE_EVENT_HANDLER = 2,  // events go to the registered handler on the library's own thread
};

// A device event (GenICam event of the camera).
class TARVEX2_API DeviceEvent {
public:
    DeviceEvent();
    ~DeviceEvent();
    DeviceEvent(const DeviceEvent&);
    DeviceEvent& operator=(const DeviceEvent&);

    // Event id as hexadecimal text with "0x" prefix ("0x9001").
    String GetId() const;
    // Device time stamp (ticks of the camera).
    uint64_t GetTimeStamp() const;
    // Event name ("ExposureEnd").
    String GetName() const;
    // Payload bytes that came with the event (may be empty).
    const void* GetData() const;
    std::size_t GetDataSize() const;

private:
    friend struct detail::EventAccess;
    std::string id_;
    std::string name_;
    uint64_t timestamp_ = 0;
    std::vector<unsigned char> data_;
};

// Handler called for each device event in EVENTMODE_EVENT_HANDLER, on the library's thread.
typedef void (*DeviceEventHandler)(void* context, DeviceEvent* event);

class TARVEX2_API DeviceEventControl {
public:
    virtual ~DeviceEventControl();
    // Start receiving device events in the given mode.
    virtual void RegisterDeviceEvent(int mode) = 0;
    // Set the handler (replacing an earlier one); events queued so far are delivered to it.
    virtual void RegisterDeviceEventHandler(void* context, DeviceEventHandler handler) = 0;
    void RegisterDeviceEventHandler(DeviceEventHandler handler, void* context)
    {
        RegisterDeviceEventHandler(context, handler);
    }
    // Stop receiving. When it returns no handler call is running (unless called from inside the
    // handler itself) and none follows.
    virtual void UnregisterDeviceEvent() = 0;
    // Polling mode: the next event within timeout ms (0: do not wait). False when none came.
    virtual bool GetDeviceEvent(DeviceEvent* event, uint64_t timeoutMs) = 0;
};

// A plug-and-play event of an interface.
class TARVEX2_API PnPEvent {
public:
    PnPEvent();
    ~PnPEvent();
    PnPEvent(const PnPEvent&);
    PnPEvent& operator=(const PnPEvent&);

    // GenTL id of the device concerned.
    String GetId() const;
    // 1: device added, 0: device removed.
    int GetPnPType() const;

private:
    friend struct detail::EventAccess;
    std::string id_;
    int type_ = 0;
};

class TARVEX2_API InterfaceEventControl {
public:
    virtual ~InterfaceEventControl();
    virtual void RegisterPnPEvent(int mode) = 0;
    // The next plug-and-play event within timeout ms (0: never blocks). Reports at most one
    // event per call; false when none is waiting.
    virtual bool GetPnPEvent(PnPEvent* event, uint64_t timeoutMs) = 0;
    virtual void UnregisterPnPEvent() = 0;
};

class TARVEX2_API DataStreamEventControl {
public:
    virtual ~DataStreamEventControl();
    virtual void RegisterNewBufferEvent(int mode) = 0;
    virtual void UnregisterNewBufferEvent() = 0;
    // The oldest filled buffer, waiting at most timeout ms (0: do not wait); null when none
    // arrived in time. Wakes as soon as a buffer is filled.
    virtual Buffer* GetFilledBuffer(uint64_t timeoutMs) = 0;
    // Wakes every waiter of GetFilledBuffer (which then returns null).
    virtual void KillWait() = 0;
};

} // namespace Events
} // namespace TARVEX2
