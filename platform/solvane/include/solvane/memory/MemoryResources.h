#pragma once

#include <solvane/Export.h>

#include <atomic>
#include <cstddef>
#include <memory_resource>

namespace solvane::memory {

// A thread-safe memory resource over the heap that counts what is in use, so that the platform
// can tell when everything an element allocated has been given back.
class SOLVANE_PLUGIN_API CountingResource final : public std::pmr::memory_resource {
public:
    std::size_t bytesInUse() const noexcept { return bytes_.load(std::memory_order_relaxed); }
    std::size_t allocationsInUse() const noexcept { return allocations_.load(std::memory_order_relaxed); }

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::atomic<std::size_t> bytes_{0};
    std::atomic<std::size_t> allocations_{0};
};

namespace memoryResources {

// Published records: memory blocks and image pixels.
SOLVANE_PLUGIN_API CountingResource& data() noexcept;
// Elements made by ElementFactory.
SOLVANE_PLUGIN_API CountingResource& elements() noexcept;

} // namespace memoryResources

} // namespace solvane::memory
