#include <solvane/memory/MemoryBlock.h>
#include <solvane/memory/MemoryResources.h>
#include <solvane/memory/WriteSentinel.h>
#include <solvane/process/Event.h>

#include <mutex>
#include <stdexcept>

namespace solvane::memory {

void* CountingResource::do_allocate(std::size_t bytes, std::size_t alignment)
{
    void* pointer = std::pmr::new_delete_resource()->allocate(bytes, alignment);
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
    allocations_.fetch_add(1, std::memory_order_relaxed);
    return pointer;
}

void CountingResource::do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment)
{
    std::pmr::new_delete_resource()->deallocate(pointer, bytes, alignment);
    bytes_.fetch_sub(bytes, std::memory_order_relaxed);
    allocations_.fetch_sub(1, std::memory_order_relaxed);
}

namespace memoryResources {

CountingResource& data() noexcept
{
    static CountingResource resource;
    return resource;
}

CountingResource& elements() noexcept
{
    static CountingResource resource;
    return resource;
}

} // namespace memoryResources

TypeHandler::~TypeHandler() = default;

struct BlockState {
    std::pmr::memory_resource* resource = nullptr;
    const TypeHandler* handler = nullptr;
    std::mutex writer;
    mutable std::mutex current;
    MemoryBlock::Snapshot snapshot;
};

namespace {

// A record in the block's resource; constructed by the given step, destroyed through the handler.
template <typename Construct>
std::shared_ptr<void> makeRecord(const BlockState& state, Construct&& construct)
{
    std::pmr::memory_resource* resource = state.resource;
    const TypeHandler* handler = state.handler;
    const std::size_t size = handler->size();
    const std::size_t alignment = handler->alignment();
    void* storage = resource->allocate(size, alignment);
    try {
        construct(storage);
    } catch (...) {
        resource->deallocate(storage, size, alignment);
        throw;
    }
    auto release = [resource, handler, size, alignment](void* record) {
        handler->destroy(record);
        resource->deallocate(record, size, alignment);
    };
    try {
        return std::shared_ptr<void>(storage, release, std::pmr::polymorphic_allocator<std::byte>(resource));
    } catch (...) {
        release(storage);
        throw;
    }
}

} // namespace

MemoryBlock::MemoryBlock() noexcept = default;

MemoryBlock::MemoryBlock(std::pmr::memory_resource& resource, const TypeHandler& handler)
    : state_(std::make_shared<BlockState>())
{
    state_->resource = &resource;
    state_->handler = &handler;
    state_->snapshot.record = makeRecord(*state_, [&handler](void* storage) { handler.construct(storage); });
    state_->snapshot.time = data::TimeStamp::min();
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept = default;
MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept = default;
MemoryBlock::~MemoryBlock() = default;

MemoryBlock::Snapshot MemoryBlock::read() const { return reader().read(); }

MemoryBlock::Snapshot MemoryBlock::Reader::read() const
{
    if (!state_) {
        return {};
    }
    std::lock_guard lock(state_->current);
    return state_->snapshot;
}

const std::type_info& MemoryBlock::Reader::recordType() const noexcept
{
    return state_ ? state_->handler->recordType() : typeid(void);
}

struct WriteSentinel::Impl {
    std::shared_ptr<BlockState> state;
    std::unique_lock<std::mutex> writerLock;
    MemoryBlock::Snapshot old;
    std::shared_ptr<void> fresh;
    bool committed = false;
};

WriteSentinel::WriteSentinel(MemoryBlock& block) : impl_(std::make_unique<Impl>())
{
    if (!block.state_) {
        throw std::logic_error("write sentinel on a memory block that has not been created");
    }
    impl_->state = block.state_;
    impl_->writerLock = std::unique_lock(impl_->state->writer);
    {
        std::lock_guard lock(impl_->state->current);
        impl_->old = impl_->state->snapshot;
    }
    const TypeHandler* handler = impl_->state->handler;
    const void* source = impl_->old.record.get();
    impl_->fresh = makeRecord(*impl_->state, [handler, source](void* storage) { handler->copy(storage, source); });
}

WriteSentinel::~WriteSentinel() = default;

void* WriteSentinel::placement() noexcept { return impl_->fresh.get(); }

const void* WriteSentinel::oldData() const noexcept { return impl_->old.record.get(); }

void WriteSentinel::commit(data::TimeStamp time) { commit(time, std::span<process::Event* const>()); }

void WriteSentinel::commit(data::TimeStamp time, std::initializer_list<process::Event*> events)
{
    commit(time, std::span<process::Event* const>(events.begin(), events.size()));
}

void WriteSentinel::commit(data::TimeStamp time, std::span<process::Event* const> events)
{
    if (impl_->committed) {
        throw std::logic_error("write sentinel committed twice");
    }
    impl_->committed = true;
    {
        std::lock_guard lock(impl_->state->current);
        impl_->state->snapshot = MemoryBlock::Snapshot{std::move(impl_->fresh), impl_->old.version + 1, time};
    }
    for (process::Event* event : events) {
        if (event != nullptr) {
            event->raise(time);
        }
    }
}

} // namespace solvane::memory
