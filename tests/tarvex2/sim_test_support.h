#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <tarvex2/sim.h>
#include <tarvex2/tarvex2.h>

namespace simtest {

// Waits until the condition holds or the deadline passes; returns the condition's last value.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Opens every producer and interface and refreshes every list; returns the device of that id.
inline TARVEX2::Device* Discover(const std::string& id, uint64_t timeoutMs = 350)
{
    TARVEX2::SystemList* systems = TARVEX2::SystemList::GetInstance();
    systems->Refresh();
    TARVEX2::Device* found = nullptr;
    for (auto s = systems->begin(); s != systems->end(); ++s) {
        if (!s->IsOpen())
            s->Open();
        TARVEX2::InterfaceList* interfaces = s->GetInterfaces();
        interfaces->Refresh(1);
        for (auto i = interfaces->begin(); i != interfaces->end(); ++i) {
            if (!i->IsOpen())
                i->Open();
            TARVEX2::DeviceList* devices = i->GetDevices();
            devices->Refresh(timeoutMs);
            for (auto d = devices->begin(); d != devices->end(); ++d)
                if (!found && d->GetID() == id.c_str())
                    found = d.get();
        }
    }
    return found;
}

} // namespace simtest
