#include <solvane/memory/MemoryBlock.h>
#include <solvane/memory/MemoryResources.h>
#include <solvane/memory/WriteSentinel.h>
#include <solvane/process/Event.h>

#include <cstddef>
#include <mutex>
#include <iterator>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

namespace solvane::memory {

namespace {

// Aligned operator new goes through memalign, which costs several times a plain allocation.
bool needsAlignedNew(std::size_t alignment) noexcept
{
    return alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__;
}

// Image pixels are frame-sized and are freed on whichever thread drops the last reader. Taken
// from the C heap, such blocks make it raise its mmap threshold, after which every thread's
// arena keeps freed frames and memory grows with the threads that ever published. Blocks from
// this size on are mapped from the system; the last few freed ones are kept, so that the next
// frame of the same size costs no mapping and no page faults, and what stays is bounded.
// Under AddressSanitizer they stay on its heap, which checks their bounds and has no threshold.
constexpr std::size_t kMappedBlockSize = 128 * 1024;
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kKeptBlocks = 8;
constexpr std::size_t kKeptBytes = 32 * 1024 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapsLargeBlocks = false;
#else
constexpr bool kMapsLargeBlocks = true;
#endif

bool isMapped(std::size_t bytes, std::size_t alignment) noexcept
{
    return kMapsLargeBlocks && bytes >= kMappedBlockSize && alignment <= kPageSize;
}

std::size_t mappedSize(std::size_t bytes) noexcept
{
    return (bytes + kPageSize - 1) / kPageSize * kPageSize;
}

} // namespace

CountingResource::CountingResource()
{
    kept_.reserve(kKeptBlocks + 1);
}

CountingResource::~CountingResource()
{
    for (const MappedBlock& block : kept_) ::munmap(block.memory, block.size);
}

void* CountingResource::takeMapped(std::size_t size)
{
    {
        const std::lock_guard lock(keptMutex_);
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
            if (it->size != size) continue;
            void* memory = it->memory;
            kept_.erase(std::next(it).base());
            keptBytes_ -= size;
            return memory;
        }
    }
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    return memory;
}

void CountingResource::keepMapped(MappedBlock block) noexcept
{
    const std::lock_guard lock(keptMutex_);
    kept_.push_back(block); // within the capacity reserved at construction
    keptBytes_ += block.size;
    while (kept_.size() > kKeptBlocks || keptBytes_ > kKeptBytes) {
        ::munmap(kept_.front().memory, kept_.front().size);
        keptBytes_ -= kept_.front().size;
        kept_.erase(kept_.begin());
    }
}

void* CountingResource::do_allocate(std::size_t bytes, std::size_t alignment)
{
    void* pointer = nullptr;
    if (isMapped(bytes, alignment)) {
        pointer = takeMapped(mappedSize(bytes));
    } else {
        pointer = needsAlignedNew(alignment) ? ::operator new(bytes, std::align_val_t(alignment))
                                             : ::operator new(bytes);
    }
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
    allocations_.fetch_add(1, std::memory_order_relaxed);
    return pointer;
}

void CountingResource::do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment)
{
    if (isMapped(bytes, alignment)) {
        keepMapped({pointer, mappedSize(bytes)});
    } else if (needsAlignedNew(alignment)) {
        ::operator delete(pointer, std::align_val_t(alignment));
    } else {
        ::operator delete(pointer);
    }
    bytes_.fetch_sub(bytes, std::memory_order_relaxed);
    allocations_.fetch_sub(1, std::memory_order_relaxed);
}

namespace memoryResources {

// Never destroyed: records and images held by statics may be given back during exit, after a
// destructor would have run.
CountingResource& data() noexcept
{
    static CountingResource& resource = *new CountingResource;
    return resource;
}

CountingResource& elements() noexcept
{
    static CountingResource& resource = *new CountingResource;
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

// A record and its reference count in one allocation from the block's resource, for records up to
// Capacity bytes; the handler destroys the record with the holder.
template <std::size_t Capacity>
class InlineRecord {
public:
    template <typename Construct>
    InlineRecord(const TypeHandler& handler, Construct& construct) : handler_(handler)
    {
        construct(static_cast<void*>(storage_));
    }
    InlineRecord(const InlineRecord&) = delete;
    InlineRecord& operator=(const InlineRecord&) = delete;
    ~InlineRecord() { handler_.destroy(storage_); }

    void* record() noexcept { return storage_; }

private:
    alignas(std::max_align_t) std::byte storage_[Capacity];
    const TypeHandler& handler_;
};

template <std::size_t Capacity, typename Construct>
std::shared_ptr<void> makeInlineRecord(const BlockState& state, Construct& construct)
{
    using Holder = InlineRecord<Capacity>;
    std::shared_ptr<Holder> holder = std::allocate_shared<Holder>(
        std::pmr::polymorphic_allocator<Holder>(state.resource), *state.handler, construct);
    void* record = holder->record();
    return std::shared_ptr<void>(std::move(holder), record);
}

// A record larger than every inline capacity, or aligned beyond the default: the record and its
// reference count are allocated apart.
template <typename Construct>
std::shared_ptr<void> makeSeparateRecord(const BlockState& state, Construct& construct)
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

// A record in the block's resource; constructed by the given step, destroyed through the handler.
template <typename Construct>
std::shared_ptr<void> makeRecord(const BlockState& state, Construct&& construct)
{
    const std::size_t size = state.handler->size();
    if (state.handler->alignment() <= alignof(std::max_align_t)) {
        if (size <= 64) {
            return makeInlineRecord<64>(state, construct);
        }
        if (size <= 256) {
            return makeInlineRecord<256>(state, construct);
        }
        if (size <= 1024) {
            return makeInlineRecord<1024>(state, construct);
        }
    }
    return makeSeparateRecord(state, construct);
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

WriteSentinel::WriteSentinel(MemoryBlock& block)
{
    if (!block.state_) {
        throw std::logic_error("write sentinel on a memory block that has not been created");
    }
    state_ = block.state_;
    writerLock_ = std::unique_lock(state_->writer);
    {
        std::lock_guard lock(state_->current);
        old_ = state_->snapshot;
    }
    const TypeHandler* handler = state_->handler;
    const void* source = old_.record.get();
    fresh_ = makeRecord(*state_, [handler, source](void* storage) { handler->copy(storage, source); });
}

WriteSentinel::~WriteSentinel() = default;

void* WriteSentinel::placement() noexcept { return fresh_.get(); }

const void* WriteSentinel::oldData() const noexcept { return old_.record.get(); }

void WriteSentinel::commit(data::TimeStamp time) { commit(time, std::span<process::Event* const>()); }

void WriteSentinel::commit(data::TimeStamp time, std::initializer_list<process::Event*> events)
{
    commit(time, std::span<process::Event* const>(events.begin(), events.size()));
}

void WriteSentinel::commit(data::TimeStamp time, std::span<process::Event* const> events)
{
    if (committed_) {
        throw std::logic_error("write sentinel committed twice");
    }
    committed_ = true;
    {
        std::lock_guard lock(state_->current);
        state_->snapshot = MemoryBlock::Snapshot{std::move(fresh_), old_.version + 1, time};
    }
    for (process::Event* event : events) {
        if (event != nullptr) {
            event->raise(time);
        }
    }
}

} // namespace solvane::memory
