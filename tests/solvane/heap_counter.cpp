/*
 * Replaces the global operator new and delete with versions that count bytes and then use malloc
 * and free. Each allocation puts its size in a header in front of the memory it returns, and
 * release reads that header to subtract the size from the bytes in use. Every allocation also adds
 * to a running total and may raise the peak. The counters are relaxed atomics: each one is exact
 * on its own, but reads of different counters are not taken at one instant.
 */
#include "heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> gInUse{0};
// Highest value gInUse has reached since the last restart.
std::atomic<std::size_t> gPeak{0};
// Only grows between restarts; releases do not lower it.
std::atomic<std::size_t> gAllocated{0};

// Each block carries its size in front, so that a release knows what it gives back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(std::size_t size)
{
    // Asks for the header on top of the requested size; the returned pointer sits kHeader bytes
    // in, as aligned as the block malloc gave.
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *reinterpret_cast<std::size_t*>(block) = size;
    gAllocated.fetch_add(size, std::memory_order_relaxed);
    const std::size_t now = gInUse.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = gPeak.load(std::memory_order_relaxed);
    // compare_exchange_weak reloads peak when it fails, so the loop ends once this thread stored
    // now or another thread stored a peak at least as high. For example, with 100 bytes in use a
    // 50-byte allocation gives now 150 and raises a peak of 120 to 150.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return block + kHeader;
}

void release(void* memory) noexcept
{
    // Deleting a null pointer must do nothing, and there is no header to read.
    if (memory == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(memory) - kHeader;
    gInUse.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

} // namespace

namespace heap_counter {

std::size_t inUse() { return gInUse.load(std::memory_order_relaxed); }
std::size_t peak() { return gPeak.load(std::memory_order_relaxed); }
std::size_t allocated() { return gAllocated.load(std::memory_order_relaxed); }

void restart()
{
    // The peak restarts from what is in use now, not from 0, so memory held across the restart
    // still counts.
    gPeak.store(gInUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
    gAllocated.store(0, std::memory_order_relaxed);
}

} // namespace heap_counter

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn a failed malloc into nullptr instead of bad_alloc.
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
// The sized forms ignore the size passed in and take the one stored in the header.
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }
