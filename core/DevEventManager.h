#pragma once

#include <cstdint>
#include <string>

#include "core/ZylEventManager.h"

namespace TARVEX2 {
class Device;
namespace Events {
class DeviceEvent;
}
}  // namespace TARVEX2

// Event manager of one camera: attached to its consumer-library device, it turns every device event
// (delivered on the library's own thread) into an EventInternal keyed by the event name.
class DevEventManager : public ZylEventManager {
public:
    DevEventManager() = default;
    ~DevEventManager() override;

    // Detaches, then (for a device) registers for its device events with DeviceEventHandler.
    // Consumer-library failures propagate to the caller.
    virtual void Attach(TARVEX2::Device* newDevice);
    // Unregisters from the attached device, whose library then calls the handler no more. The device
    // id stays, and so do queues and callbacks.
    virtual void Detach();
    // Reads id, time stamp and name (each defaulting when reading fails) and adds the event.
    virtual void OnDeviceEvent(TARVEX2::Events::DeviceEvent* event);

private:
    // Written only while no handler call can run (before registering, after unregistering).
    TARVEX2::Device* device = nullptr;
    std::string deviceId;
};

// Handler registered with the consumer library; context is the DevEventManager.
void DeviceEventHandler(void* context, TARVEX2::Events::DeviceEvent* event);

// A device event's id text as an unsigned 64-bit hexadecimal number with an optional "0x" or "0X"
// prefix ("1F" and "0x1F" give 31). Anything else (no digits, a non-hexadecimal character, a value
// beyond 64 bits) gives 0.
std::uint64_t ParseDeviceEventId(const std::string& text);
