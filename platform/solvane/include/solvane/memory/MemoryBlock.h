#pragma once

#include <solvane/Export.h>
#include <solvane/data/TimeStamp.h>
#include <solvane/memory/TypeHandler.h>

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <typeinfo>

namespace solvane::memory {

struct BlockState;

// One published record of a type-erased type. Readers always see a complete committed record:
// a WriteSentinel prepares the next record beside the current one and its commit swaps it in.
// A default-constructed block is empty until a record is created in it.
class SOLVANE_PLUGIN_API MemoryBlock {
public:
    // A committed record, kept alive by the snapshot.
    struct Snapshot {
        std::shared_ptr<const void> record; // empty for an empty block
        std::uint64_t version = 0; // 0 for the initial record, +1 per commit
        data::TimeStamp time{}; // time of the last commit (smallest time point before the first)
    };

    // A reference to the block's records that stays valid after the block is gone; read handles
    // keep one.
    class SOLVANE_PLUGIN_API Reader {
    public:
        Reader() noexcept = default;
        bool empty() const noexcept { return state_ == nullptr; }
        Snapshot read() const;
        const std::type_info& recordType() const noexcept;

    private:
        friend class MemoryBlock;
        explicit Reader(std::shared_ptr<const BlockState> state) noexcept : state_(std::move(state)) {}
        std::shared_ptr<const BlockState> state_;
    };

    MemoryBlock() noexcept;
    // Creates the block in the resource with the handler's initial record.
    MemoryBlock(std::pmr::memory_resource& resource, const TypeHandler& handler);
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;
    ~MemoryBlock();

    bool empty() const noexcept { return state_ == nullptr; }
    Snapshot read() const;
    template <typename Record>
    std::shared_ptr<const Record> readAs() const
    {
        return std::static_pointer_cast<const Record>(read().record);
    }
    Reader reader() const noexcept { return Reader(state_); }

private:
    friend class WriteSentinel;
    std::shared_ptr<BlockState> state_;
};

} // namespace solvane::memory
