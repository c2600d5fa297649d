/*
 * Bridges the consumer library's device events into the event-manager queues. Attach registers
 * DeviceEventHandler with this manager as its context, the library calls that handler on its own
 * thread, and the handler forwards to OnDeviceEvent, which reads the event's fields and queues an
 * EventInternal keyed by the event name. Detach unregisters, and the destructor calls it while
 * still attached, so the library stops calling the handler before the manager goes.
 */
#include "core/DevEventManager.h"

#include <limits>
#include <memory>
#include <string_view>

#include "tarvex2/Device.h"
#include "tarvex2/Events.h"
#include "tarvex2/Exceptions.h"

namespace {

constexpr int kEventHandlerMode = 2;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::uint64_t ParseDeviceEventId(const std::string& text) {
    std::string_view digits = text;
    // The prefix is stripped once only, so "0x" alone leaves no digits and gives 0.
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    }
    if (digits.empty()) {
        return 0;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        // A value above max >> 4 would lose its top bits on the next shift: after the sixteen
        // digits "1000000000000000" the value is 0x1000000000000000, so a seventeenth digit gives
        // 0. Leading zeros keep the value small and so never hit this limit.
        if (digit < 0 || value > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            return 0;
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

void DeviceEventHandler(void* context, TARVEX2::Events::DeviceEvent* event) {
    if (context == nullptr || event == nullptr) {
        return;
    }
    try {
        static_cast<DevEventManager*>(context)->OnDeviceEvent(event);
    } catch (...) {
        // Nothing may unwind into the consumer library's event thread.
    }
}

DevEventManager::~DevEventManager() {
    if (device != nullptr) {
        Detach();
    }
}

void DevEventManager::Attach(TARVEX2::Device* newDevice) {
    // Re-attaching first unregisters from the old device, and Attach(nullptr) only detaches.
    Detach();
    if (newDevice == nullptr) {
        return;
    }
    // Both fields are written before registering, since the handler may run as soon as
    // registration is in place and reads deviceId.
    device = newDevice;
    deviceId = newDevice->GetID().str();
    newDevice->RegisterDeviceEvent(kEventHandlerMode);
    newDevice->RegisterDeviceEventHandler(static_cast<void*>(this), &DeviceEventHandler);
}

void DevEventManager::Detach() {
    if (device == nullptr) {
        return;
    }
    TARVEX2::Device* const attached = device;
    // The pointer is cleared before unregistering, so if UnregisterDeviceEvent throws, the manager
    // already counts as detached and the destructor does not call it again.
    device = nullptr;
    attached->UnregisterDeviceEvent();
}

void DevEventManager::OnDeviceEvent(TARVEX2::Events::DeviceEvent* event) {
    std::uint64_t id = 0;
    std::uint64_t timestamp = 0;
    std::string name;
    // A field that the event cannot give stays 0 or empty: the event is queued all the same.
    try {
        // Only the library's exceptions are caught here; any other exception reaches
        // DeviceEventHandler's catch-all, and the whole event is dropped.
        id = ParseDeviceEventId(event->GetId().str());
    } catch (const TARVEX2::Exceptions::IException&) {
    }
    try {
        timestamp = event->GetTimeStamp();
    } catch (const TARVEX2::Exceptions::IException&) {
    }
    try {
        name = event->GetName().str();
    } catch (const TARVEX2::Exceptions::IException&) {
    }
    AddEvent(std::make_shared<EventInternal>(name, id, deviceId, timestamp));
}
