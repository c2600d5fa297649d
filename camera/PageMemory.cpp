/*
 * Allocates a stream buffer with private anonymous mmap, or with nothrow operator new under
 * AddressSanitizer; kMapped picks one at compile time and release uses the matching free. A move
 * leaves the source empty.
 */
#include "camera/PageMemory.h"

#include <new>
#include <utility>

#include <sys/mman.h>

namespace {

// AddressSanitizer's heap checks the buffer's bounds and has no mmap threshold: keep it there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapped = false;
#else
constexpr bool kMapped = true;
#endif

} // namespace

PageMemory::PageMemory(std::size_t size) noexcept {
    // Size 0 allocates nothing; data() stays null.
    if (size == 0) {
        return;
    }
    if (!kMapped) {
        data_ = ::operator new(size, std::nothrow);
    } else if (void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
               mapped != MAP_FAILED) {
        data_ = mapped;
    }
    // On failure size_ stays 0, so release has nothing to unmap.
    size_ = data_ != nullptr ? size : 0;
}

PageMemory::PageMemory(PageMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageMemory& PageMemory::operator=(PageMemory&& other) noexcept {
    // Without this check a self-move would free the memory it keeps.
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

PageMemory::~PageMemory() { release(); }

void PageMemory::release() noexcept {
    if (data_ != nullptr) {
        // munmap needs the mapped length, which is why size_ is stored.
        if (kMapped) {
            ::munmap(data_, size_);
        } else {
            ::operator delete(data_);
        }
    }
    data_ = nullptr;
    size_ = 0;
}
