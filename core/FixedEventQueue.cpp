/*
 * Bounds a std::queue of shared events by a settable capacity, and reaches the underlying deque c
 * directly to put an event back at the front and to clear it.
 */
#include "core/FixedEventQueue.h"

void FixedEventQueue::Push(const std::shared_ptr<EventInternal>& event) {
    while (!empty() && size() >= capacity) {
        pop();
    }
    push(event);
}

void FixedEventQueue::GiveBack(const std::shared_ptr<EventInternal>& event) {
    if (size() >= capacity && !empty()) {
        return;
    }
    c.push_front(event);
}

void FixedEventQueue::SetCapacity(std::uint64_t newCapacity) { capacity = newCapacity; }

std::uint64_t FixedEventQueue::GetCapacity() const { return capacity; }

void FixedEventQueue::Clear() { c.clear(); }
