#pragma once

#include <solvane/Export.h>

#include <atomic>
#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <vector>

namespace solvane::memory {

// A thread-safe memory resource over the heap that counts what is in use, so that the platform
// can tell when everything an element allocated has been given back. Frame-sized blocks (from
// 128 KiB) are mapped from the system instead, and the last few freed ones are kept for reuse.
class SOLVANE_PLUGIN_API CountingResource final : public std::pmr::memory_resource {
public:
    CountingResource();
    ~CountingResource() override;

    std::size_t bytesInUse() const noexcept { return bytes_.load(std::memory_order_relaxed); }
    std::size_t allocationsInUse() const noexcept { return allocations_.load(std::memory_order_relaxed); }

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    struct MappedBlock {
        void* memory;
        std::size_t size;
    };
    void* takeMapped(std::size_t size);
    void keepMapped(MappedBlock block) noexcept;

    std::atomic<std::size_t> bytes_{0};
    std::atomic<std::size_t> allocations_{0};
    std::mutex keptMutex_;
    std::vector<MappedBlock> kept_; // oldest first
    std::size_t keptBytes_ = 0;
};

namespace memoryResources {

// Published records: memory blocks and image pixels.
SOLVANE_PLUGIN_API CountingResource& data() noexcept;
// Elements made by ElementFactory.
SOLVANE_PLUGIN_API CountingResource& elements() noexcept;

} // namespace memoryResources

} // namespace solvane::memory
