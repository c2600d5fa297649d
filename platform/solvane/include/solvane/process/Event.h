#pragma once

#include <solvane/Export.h>
#include <solvane/data/Directions.h>
#include <solvane/data/TimeStamp.h>
#include <solvane/model/Role.h>

#include <atomic>
#include <cstdint>

namespace solvane::process {

// An event of an element. Raising it only records it (a counter and the time of the last
// raise); the platform picks the records up on its own threads, so no platform code runs on
// the raising thread and raising never blocks.
class SOLVANE_PLUGIN_API Event {
public:
    using Role = model::Role;

    static const Role kChanged; // "changed"
    static const Role kConnected; // "connected"
    static const Role kDisconnected; // "disconnected"

    explicit Event(data::Directions directions = data::Direction::kRead) noexcept : directions_(directions) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    data::Directions directions() const noexcept { return directions_; }

    // Records one occurrence at the given time.
    void raise(data::TimeStamp time) noexcept;

    // How often the event has been raised.
    std::uint64_t count() const noexcept { return count_.load(std::memory_order_acquire); }
    // The time of the latest raise (the smallest time point before the first).
    data::TimeStamp lastTime() const noexcept;

private:
    data::Directions directions_;
    std::atomic<std::int64_t> lastTime_{INT64_MIN};
    std::atomic<std::uint64_t> count_{0};
};

} // namespace solvane::process
