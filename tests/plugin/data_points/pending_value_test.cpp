/*
 * Tests PendingValue, a mailbox that keeps only the newest stored value for a worker to take, in
 * its std::string and double forms. The global allocation operators are replaced with malloc/free
 * wrappers. The thread-local failingAllocations counter can make them throw, so a store whose copy
 * fails can be forced. Single-threaded tests cover store, take, acquire leases, restore and the
 * freeing of slots, and two tests run writers and a taker on separate threads. The double tests
 * compare bit patterns, since NaN and negative zero cannot be told apart with ==.
 */
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "plugin/PendingValue.h"

namespace {

// Lets a test make the next allocations of this thread fail, to reach the copy-failure path.
// Every non-aligned form is replaced, so that allocation and release always pair up (also
// under AddressSanitizer); this executable holds nothing but the mailbox tests for that reason.
thread_local int failingAllocations = 0;

// Each call made while failingAllocations is positive uses up one failure, so setting it to 1
// fails just the next allocation of this thread. A zero size still gets a one-byte block, so new
// returns a distinct non-null pointer.
void* allocate(std::size_t size) {
    if (failingAllocations > 0) {
        --failingAllocations;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The non-throwing form reports the same forced failure as a null pointer instead of bad_alloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Every release goes to free, which matches the malloc in allocate whichever form of new made the
// block.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace solvane::plugins::kestrovan {
namespace {

using PendingText = PendingValue<std::string>;
using PendingDouble = PendingValue<double>;

// Longer than any small-string buffer, so that copying it allocates.
const std::string kLongName(64, 'x');

TEST(PendingText, NothingPendingAtFirst) {
    PendingText pending;
    EXPECT_FALSE(pending.take().has_value());
}

// The second text is long, so the replacement also holds when the newer value needs an allocation;
// after one take the mailbox is empty again.
TEST(PendingText, NewerWriteReplacesOlder) {
    PendingText pending;
    EXPECT_TRUE(pending.store("Mono8"));
    EXPECT_TRUE(pending.store(kLongName + "second"));
    EXPECT_EQ(pending.take(), kLongName + "second");
    EXPECT_FALSE(pending.take().has_value());
}

// A single writer keeps writing while the worker holds the slot it took: the newest write must
// still find a free slot and be the one the worker takes next.
TEST(PendingText, SingleWriterNeverLosesNewestWhileWorkerHoldsASlot) {
    PendingText pending;
    ASSERT_TRUE(pending.store("A"));
    // The lease keeps the slot holding "A" occupied until reset, so the three later stores must
    // share the remaining slots.
    auto lease = pending.acquire();
    ASSERT_TRUE(lease.has_value());
    EXPECT_EQ(lease->value(), "A");
    EXPECT_TRUE(pending.store("B"));
    EXPECT_TRUE(pending.store("C"));
    EXPECT_TRUE(pending.store("D"));
    lease.reset();
    EXPECT_EQ(pending.take(), "D");
}

TEST(PendingText, FailedCopyFreesItsSlot) {
    PendingText pending;
    // Each pass fails the string copy of one store. With kSlotCount + 1 passes, a store that kept
    // its slot after failing would leave no free slot for the last attempt, and the take that
    // follows must find nothing.
    for (int attempt = 0; attempt < PendingText::kSlotCount + 1; ++attempt) {
        failingAllocations = 1;
        EXPECT_FALSE(pending.store(kLongName));
        failingAllocations = 0;
    }
    EXPECT_FALSE(pending.take().has_value());
    EXPECT_TRUE(pending.store(kLongName));
    EXPECT_EQ(pending.take(), kLongName);
}

TEST(PendingText, TextsLeftInSlotsAreDestroyedWithTheMailbox) {
    // Leak checking under ASan shows a text that is not destroyed.
    PendingText pending;
    EXPECT_TRUE(pending.store(kLongName));
    // The lease is still held when the mailbox is destroyed, so both the leased slot and the newer
    // stored text must be freed by the mailbox itself.
    auto lease = pending.acquire();
    EXPECT_TRUE(pending.store(kLongName + "1"));
}

TEST(PendingText, LastValueOfOneWriterIsTakenLast) {
    PendingText pending;
    constexpr int kWrites = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i <= kWrites; ++i) {
            EXPECT_TRUE(pending.store(kLongName + std::to_string(i)));
        }
        done = true;
    });
    std::string last;
    int previous = -1;
    while (!done.load()) {
        if (auto value = pending.take()) {
            // The index follows the 64-character prefix, so "x…x17" yields 17. Each take must show
            // a larger index than the one before, because the mailbox never hands back an older
            // value after a newer one.
            const int index = std::stoi(value->substr(kLongName.size()));
            EXPECT_GT(index, previous);
            previous = index;
            last = *value;
        }
    }
    writer.join();
    // A value written after the loop's last take is still pending once the writer has joined, and
    // it must be the final one.
    if (auto value = pending.take()) {
        last = *value;
    }
    EXPECT_EQ(last, kLongName + std::to_string(kWrites));
}

TEST(PendingText, OverlappingWritersLeaveOneOfTheirValues) {
    PendingText pending;
    std::thread first([&] { for (int i = 0; i < 5000; ++i) pending.store(kLongName + "a"); });
    std::thread second([&] { for (int i = 0; i < 5000; ++i) pending.store(kLongName + "b"); });
    std::thread worker([&] { for (int i = 0; i < 5000; ++i) (void)pending.take(); });
    first.join();
    second.join();
    worker.join();
    // The racing stores and takes are not checked for content; after all threads have joined, a
    // plain store must still be the value taken.
    pending.store("final");
    EXPECT_EQ(pending.take(), "final");
}

TEST(PendingDouble, StoresAndTakesEveryPatternButNone) {
    struct Case {
        const char* name;
        std::uint64_t written;
        std::uint64_t taken;
    };
    // The last field holds the bits expected back. For the kNone pattern they differ from the bits
    // written, while every other case must come back bit for bit.
    const Case cases[] = {
        {"plain value", std::bit_cast<std::uint64_t>(1250.5), std::bit_cast<std::uint64_t>(1250.5)},
        {"quiet NaN", std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN()),
         std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN())},
        {"negative zero", 0x8000000000000000ULL, 0x8000000000000000ULL},
        {"the none pattern", PendingDouble::kNone, 0x7FF7256E798672C1ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingDouble pending;
        EXPECT_FALSE(pending.take().has_value());
        pending.store(std::bit_cast<double>(c.written));
        const auto taken = pending.take();
        ASSERT_TRUE(taken.has_value());
        // Bits are compared because a quiet NaN never equals itself under ==, and negative zero
        // equals positive zero.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*taken), c.taken);
        EXPECT_FALSE(pending.take().has_value());
    }
}

TEST(PendingDouble, LastWriteWins) {
    PendingDouble pending;
    pending.store(1.0);
    pending.store(2.0);
    EXPECT_EQ(pending.take(), 2.0);
}

// A value the worker took back after a failure returns to the mailbox only while nothing newer
// has been written.
TEST(PendingMailboxes, ARestoredValueNeverReplacesANewerOne) {
    // With nothing newer written, restore puts the taken value back; after a newer store the
    // restored value is dropped. In both cases a single take empties each mailbox.
    for (const bool newerWritten : {false, true}) {
        SCOPED_TRACE(newerWritten ? "newer value written" : "nothing written");
        PendingText text;
        PendingDouble number;
        text.store(kLongName);
        number.store(1.5);
        const std::optional<std::string> takenText = text.take();
        const std::optional<double> takenNumber = number.take();
        ASSERT_TRUE(takenText && takenNumber);
        if (newerWritten) {
            text.store("newer");
            number.store(2.5);
        }
        text.restore(*takenText);
        number.restore(*takenNumber);
        EXPECT_EQ(text.take(), newerWritten ? std::string("newer") : kLongName);
        EXPECT_EQ(number.take(), newerWritten ? 2.5 : 1.5);
        EXPECT_EQ(text.take(), std::nullopt);
        EXPECT_EQ(number.take(), std::nullopt);
    }
}

}  // namespace
}  // namespace solvane::plugins::kestrovan
