#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "tarvex2/Events.h"

namespace TARVEX2::detail {

struct EventAccess {
    static Events::DeviceEvent MakeDeviceEvent(const std::string& name, uint64_t id, uint64_t timestamp,
                                               const std::vector<unsigned char>& data);
    static Events::PnPEvent MakePnPEvent(const std::string& deviceId, int type);
};

// Device events of one device: a bounded queue, polling, and a handler thread of its own.
class DeviceEventChannel {
public:
    DeviceEventChannel() = default;
    ~DeviceEventChannel();

    void Register(int mode);
    void SetHandler(void* context, Events::DeviceEventHandler handler);
    // No handler call runs or follows when it returns (unless called from the handler itself).
    void Unregister();
    bool Poll(Events::DeviceEvent* event, uint64_t timeoutMs);
    void Fire(const Events::DeviceEvent& event);
    uint64_t Delivered() const;

private:
    void Run(uint64_t generation);
    void JoinFinished(std::unique_lock<std::mutex>& lock);

    static constexpr std::size_t kCapacity = 1024;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Events::DeviceEvent> queue_;
    int mode_ = Events::EVENTMODE_UNREGISTERED;
    void* context_ = nullptr;
    Events::DeviceEventHandler handler_ = nullptr;
    uint64_t generation_ = 0; // a handler thread runs while its generation is current
    std::thread thread_;
    std::thread finished_; // a thread told to stop from inside its own handler
    uint64_t delivered_ = 0;
};

} // namespace TARVEX2::detail
