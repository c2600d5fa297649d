/*
 * Implements the event value types and the channel that carries device events from Fire to the
 * consumer. EventAccess builds DeviceEvent and PnPEvent by filling their private fields.
 * DeviceEventChannel keeps a bounded queue under one mutex: in polling mode Poll removes events,
 * and in handler mode a worker thread started by Register passes them to the registered handler.
 * Unregister clears the queue and bumps generation_ so the worker exits, and the destructor
 * unregisters and joins before the channel goes away.
 */
#include "world/DeviceEvents.h"

#include <chrono>
#include <cstdio>

#include "tarvex2/Exceptions.h"

namespace TARVEX2 {

namespace Events {

DeviceEvent::DeviceEvent() = default;
DeviceEvent::~DeviceEvent() = default;
DeviceEvent::DeviceEvent(const DeviceEvent&) = default;
DeviceEvent& DeviceEvent::operator=(const DeviceEvent&) = default;
String DeviceEvent::GetId() const { return String(id_); }
uint64_t DeviceEvent::GetTimeStamp() const { return timestamp_; }
String DeviceEvent::GetName() const { return String(name_); }
// An empty payload gives nullptr rather than a pointer into an empty vector.
const void* DeviceEvent::GetData() const { return data_.empty() ? nullptr : data_.data(); }
std::size_t DeviceEvent::GetDataSize() const { return data_.size(); }

PnPEvent::PnPEvent() = default;
PnPEvent::~PnPEvent() = default;
PnPEvent::PnPEvent(const PnPEvent&) = default;
PnPEvent& PnPEvent::operator=(const PnPEvent&) = default;
String PnPEvent::GetId() const { return String(id_); }
int PnPEvent::GetPnPType() const { return type_; }

DeviceEventControl::~DeviceEventControl() = default;
InterfaceEventControl::~InterfaceEventControl() = default;
DataStreamEventControl::~DataStreamEventControl() = default;

} // namespace Events

namespace detail {

Events::DeviceEvent EventAccess::MakeDeviceEvent(const std::string& name, uint64_t id, uint64_t timestamp,
                                                 const std::vector<unsigned char>& data)
{
    Events::DeviceEvent event;
    char text[24];
    // The id is written as 0x plus uppercase hex, so 36865 becomes "0x9001"; 24 chars hold the 18
    // of the widest 64-bit value plus the terminator.
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(id));
    event.id_ = text;
    event.name_ = name;
    event.timestamp_ = timestamp;
    event.data_ = data;
    return event;
}

Events::PnPEvent EventAccess::MakePnPEvent(const std::string& deviceId, int type)
{
    Events::PnPEvent event;
    event.id_ = deviceId;
    event.type_ = type;
    return event;
}

DeviceEventChannel::~DeviceEventChannel()
{
    Unregister();
    std::unique_lock<std::mutex> lock(mutex_);
    JoinFinished(lock);
}

void DeviceEventChannel::JoinFinished(std::unique_lock<std::mutex>& lock)
{
    // Returns when there is nothing to join, or when the parked thread is the caller, which cannot
    // join itself.
    if (!finished_.joinable() || finished_.get_id() == std::this_thread::get_id())
        return;
    std::thread old = std::move(finished_);
    // The lock is released during the join because the exiting worker must retake mutex_ before it
    // can return.
    lock.unlock();
    old.join();
    lock.lock();
}

void DeviceEventChannel::Register(int mode)
{
    if (mode != Events::EVENTMODE_POLLING && mode != Events::EVENTMODE_EVENT_HANDLER)
        throw Exceptions::InvalidArgumentException("unknown event mode " + std::to_string(mode),
                                                   "Device::RegisterDeviceEvent");
    std::unique_lock<std::mutex> lock(mutex_);
    JoinFinished(lock);
    mode_ = mode;
    // The worker starts only in handler mode and only if none is running, and it carries the
    // current generation so it can tell when it has gone stale.
    if (mode == Events::EVENTMODE_EVENT_HANDLER && !thread_.joinable())
        thread_ = std::thread(&DeviceEventChannel::Run, this, generation_);
    cv_.notify_all();
}

void DeviceEventChannel::SetHandler(void* context, Events::DeviceEventHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    context_ = context;
    handler_ = handler;
    cv_.notify_all();
}

void DeviceEventChannel::Unregister()
{
    std::unique_lock<std::mutex> lock(mutex_);
    mode_ = Events::EVENTMODE_UNREGISTERED;
    handler_ = nullptr;
    context_ = nullptr;
    // Bumping generation_ makes a waiting worker return, and events still queued are discarded.
    ++generation_;
    queue_.clear();
    cv_.notify_all();
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Called from the handler: this thread ends after the handler returns; join it later.
        finished_ = std::move(thread_);
        return;
    }
    std::thread worker = std::move(thread_);
    // The join happens without the lock so the worker can wake and see the new generation.
    lock.unlock();
    worker.join();
}

bool DeviceEventChannel::Poll(Events::DeviceEvent* event, uint64_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (mode_ != Events::EVENTMODE_POLLING)
        return false;
    // A time-out of 0 checks once without waiting; leaving polling mode during the wait wakes the
    // call, which then returns false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!cv_.wait_until(lock, deadline, [&] { return !queue_.empty() || mode_ != Events::EVENTMODE_POLLING; }))
        return false;
    if (queue_.empty())
        return false;
    // A null event pointer still removes the front event.
    if (event)
        *event = queue_.front();
    queue_.pop_front();
    return true;
}

void DeviceEventChannel::Fire(const Events::DeviceEvent& event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode_ == Events::EVENTMODE_UNREGISTERED)
        return;
    // At kCapacity the oldest event is dropped to make room, so the queue never exceeds kCapacity.
    if (queue_.size() >= kCapacity)
        queue_.pop_front();
    queue_.push_back(event);
    cv_.notify_all();
}

uint64_t DeviceEventChannel::Delivered() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
}

void DeviceEventChannel::Run(uint64_t generation)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Wakes for a new generation, or for a queued event once a handler is set; in handler mode
        // with no handler, events stay queued.
        cv_.wait(lock, [&] { return generation != generation_ || (handler_ && !queue_.empty()); });
        if (generation != generation_)
            return;
        Events::DeviceEvent event = queue_.front();
        queue_.pop_front();
        // Handler and context are copied under the lock and called without it, so the handler may
        // call Unregister or Fire on this channel without deadlock.
        Events::DeviceEventHandler handler = handler_;
        void* context = context_;
        lock.unlock();
        try {
            handler(context, &event);
        } catch (...) {
            // A handler's failure must not end event delivery.
        }
        lock.lock();
        // delivered_ counts every dispatched event, including those whose handler threw.
        ++delivered_;
    }
}

} // namespace detail
} // namespace TARVEX2
