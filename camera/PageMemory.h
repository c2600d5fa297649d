#pragma once

// Memory of a stream buffer, mapped straight from the system. Frame-sized blocks from the
// C heap make it raise its mmap threshold, after which every thread's arena keeps freed
// buffers: memory then grows with the threads that ever started an acquisition. Mapped
// memory goes back to the system when the buffer goes. (Under AddressSanitizer it stays on
// the sanitizer's heap, which checks its bounds.)

#include <cstddef>

class PageMemory {
public:
    PageMemory() noexcept = default;
    // `size` bytes; none (data() null) when the system refuses them.
    explicit PageMemory(std::size_t size) noexcept;
    PageMemory(PageMemory&& other) noexcept;
    PageMemory& operator=(PageMemory&& other) noexcept;
    PageMemory(const PageMemory&) = delete;
    PageMemory& operator=(const PageMemory&) = delete;
    ~PageMemory();

    void* data() const noexcept { return data_; }

private:
    void release() noexcept;

    void* data_ = nullptr;
    std::size_t size_ = 0;
};
