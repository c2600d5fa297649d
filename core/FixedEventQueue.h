#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <queue>

#include "core/EventInternal.h"

// First-in-first-out queue of shared events that drops its oldest events beyond its capacity.
// Held by value, one per key of an event manager.
class FixedEventQueue : public std::queue<std::shared_ptr<EventInternal>> {
public:
    static constexpr std::uint64_t kDefaultCapacity = 1000;

    // Drops the oldest events until one place is free, then appends. A queue of capacity 0 keeps
    // only the newest event (it never pops an empty queue).
    virtual void Push(const std::shared_ptr<EventInternal>& event);
    // Puts an event taken from the front back in its place. Beyond the capacity the oldest drops,
    // as if it had never left: that is this event.
    void GiveBack(const std::shared_ptr<EventInternal>& event);
    // Queued events stay until the next Push.
    virtual void SetCapacity(std::uint64_t newCapacity);
    virtual std::uint64_t GetCapacity() const;
    virtual void Clear();

private:
    std::uint64_t capacity = kDefaultCapacity;
};
