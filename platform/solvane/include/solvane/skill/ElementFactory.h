#pragma once

#include <solvane/Export.h>
#include <solvane/memory/MemoryResources.h>

#include <memory>
#include <memory_resource>
#include <utility>

namespace solvane::skill {

// Storage for elements: the platform hands a factory to every call that creates elements, and
// elements are constructed in the factory's memory resource.
class SOLVANE_PLUGIN_API ElementFactory {
public:
    explicit ElementFactory(std::pmr::memory_resource& resource = memory::memoryResources::elements()) noexcept
        : resource_(&resource)
    {
    }

    template <typename T, typename... Args>
    std::shared_ptr<T> make(Args&&... args)
    {
        return std::allocate_shared<T>(std::pmr::polymorphic_allocator<T>(resource_), std::forward<Args>(args)...);
    }

    std::pmr::memory_resource& resource() const noexcept { return *resource_; }

private:
    std::pmr::memory_resource* resource_;
};

} // namespace solvane::skill
