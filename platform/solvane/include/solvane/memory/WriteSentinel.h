#pragma once

#include <solvane/Export.h>
#include <solvane/data/TimeStamp.h>
#include <solvane/memory/MemoryBlock.h>

#include <initializer_list>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

namespace solvane::process {
class Event;
}

namespace solvane::memory {

// Writes the next record of a MemoryBlock. The sentinel starts the new record as a copy of the
// committed one (placement) and keeps the committed one readable (oldData); commit publishes the
// new record and then raises the given events with the commit time. A sentinel destroyed without
// commit discards its record. Writers of one block take turns: a sentinel holds the block's
// writer lock from construction to destruction.
class SOLVANE_PLUGIN_API WriteSentinel {
public:
    // Raises std::logic_error on an empty block.
    explicit WriteSentinel(MemoryBlock& block);
    WriteSentinel(const WriteSentinel&) = delete;
    WriteSentinel& operator=(const WriteSentinel&) = delete;
    ~WriteSentinel();

    void* placement() noexcept;
    const void* oldData() const noexcept;
    template <typename Record>
    Record& placementAs() noexcept
    {
        return *static_cast<Record*>(placement());
    }
    template <typename Record>
    const Record& oldDataAs() const noexcept
    {
        return *static_cast<const Record*>(oldData());
    }

    // Publishes the record; a second commit raises std::logic_error.
    void commit(data::TimeStamp time);
    void commit(data::TimeStamp time, std::span<process::Event* const> events);
    void commit(data::TimeStamp time, std::initializer_list<process::Event*> events);

private:
    // Held inline: a sentinel is made for every published value, so it allocates nothing of its own.
    std::shared_ptr<BlockState> state_;
    std::unique_lock<std::mutex> writerLock_;
    MemoryBlock::Snapshot old_;
    std::shared_ptr<void> fresh_;
    bool committed_ = false;
};

} // namespace solvane::memory
