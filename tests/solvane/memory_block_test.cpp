/*
 * Tests a versioned shared record store. A MemoryBlock holds a record built by a handler. A
 * WriteSentinel copies the current record into a separate placement, and commit publishes that
 * copy, raises the version, stamps the time and raises the given events. Dropping a sentinel
 * without committing leaves the block unchanged. Further tests check that the data resource's byte
 * and allocation counts return to their starting values, that concurrent readers see no
 * half-written record, that two writers lose no commits, and that records of several sizes and
 * alignments stay aligned and leak nothing when their copy throws.
 */
#include <solvane/SolvanePlugin.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <malloc.h>

namespace {

using namespace solvane;
using namespace std::chrono_literals;

// Writers set text and length in two separate steps, so a reader that finds them disagreeing has
// seen an unfinished record; the defaults agree because "initial" has 7 characters.
struct Record {
    std::string text = "initial";
    std::uint64_t length = 7; // always text.size() in a committed record
    data::TimeStamp time = data::TimeStamp::min();
};

// The block builds its first record from this handler, which is why a fresh block reads text
// "initial" at version 0.
const memory::TypedHandler<Record> kHandler;

// Builds a TimeStamp that many seconds from its epoch; at(5) and at(6) are distinct commit times.
data::TimeStamp at(int seconds) { return data::TimeStamp(std::chrono::seconds(seconds)); }

TEST(MemoryBlock, HoldsTheInitialRecordFromCreation)
{
    memory::MemoryBlock block(memory::memoryResources::data(), kHandler);
    const auto snapshot = block.read();
    ASSERT_TRUE(snapshot.record);
    EXPECT_EQ(static_cast<const Record*>(snapshot.record.get())->text, "initial");
    EXPECT_EQ(snapshot.version, 0u);
    EXPECT_EQ(snapshot.time, data::TimeStamp::min());
    // A default-constructed block has no record, and reading it gives a null record rather than
    // throwing.
    EXPECT_TRUE(memory::MemoryBlock().empty());
    EXPECT_FALSE(memory::MemoryBlock().read().record);
}

TEST(MemoryBlock, SentinelStartsFromACopyAndPublishesOnlyAtCommit)
{
    memory::MemoryBlock block(memory::memoryResources::data(), kHandler);
    process::Event changed;
    {
        memory::WriteSentinel sentinel(block);
        Record& next = sentinel.placementAs<Record>();
        EXPECT_EQ(next.text, "initial");
        // The placement is its own object, so editing it cannot change what readers see before
        // commit.
        EXPECT_NE(&next, &sentinel.oldDataAs<Record>());
        next.text = "second";
        next.length = 6;
        EXPECT_EQ(block.readAs<Record>()->text, "initial"); // not yet committed
        EXPECT_EQ(changed.count(), 0u);
        sentinel.commit(at(5), {&changed});
        EXPECT_EQ(block.readAs<Record>()->text, "second");
        EXPECT_EQ(sentinel.oldDataAs<Record>().text, "initial");
        // A sentinel commits at most once; the second attempt throws and publishes nothing.
        EXPECT_THROW(sentinel.commit(at(6)), std::logic_error);
    }
    // The event is checked after the sentinel is gone: count 1 with time at(5) shows that the
    // failed second commit raised nothing.
    EXPECT_EQ(changed.count(), 1u);
    EXPECT_EQ(changed.lastTime(), at(5));
    EXPECT_EQ(block.read().version, 1u);
    EXPECT_EQ(block.read().time, at(5));
}

TEST(MemoryBlock, SentinelWithoutCommitChangesNothing)
{
    memory::MemoryBlock block(memory::memoryResources::data(), kHandler);
    {
        memory::WriteSentinel sentinel(block);
        // This edit is lost when the sentinel is destroyed uncommitted, so the version stays 0.
        sentinel.placementAs<Record>().text = "discarded";
    }
    EXPECT_EQ(block.readAs<Record>()->text, "initial");
    EXPECT_EQ(block.read().version, 0u);
}

TEST(MemoryBlock, SentinelOnAnEmptyBlockIsALogicError)
{
    memory::MemoryBlock block;
    // A sentinel needs an existing record to copy, so constructing one on an empty block throws.
    EXPECT_THROW(memory::WriteSentinel sentinel(block), std::logic_error);
}

TEST(MemoryBlock, CommitRaisesEveryGivenEventWithTheCommitTime)
{
    memory::MemoryBlock block(memory::memoryResources::data(), kHandler);
    process::Event first;
    process::Event second;
    std::vector<process::Event*> events{&first, &second};
    memory::WriteSentinel sentinel(block);
    sentinel.commit(at(9), events);
    EXPECT_EQ(first.count(), 1u);
    EXPECT_EQ(second.count(), 1u);
    EXPECT_EQ(second.lastTime(), at(9));
}

TEST(MemoryBlock, RecordsGoBackToTheResource)
{
    auto& resource = memory::memoryResources::data();
    // Baseline taken before the block exists; destroying the block and its records must bring the
    // count back to exactly this value.
    const std::size_t before = resource.bytesInUse();
    {
        memory::MemoryBlock block(resource, kHandler);
        memory::WriteSentinel sentinel(block);
        sentinel.placementAs<Record>().text = std::string(1000, 'x');
        sentinel.commit(at(1));
        EXPECT_GT(resource.bytesInUse(), before);
    }
    EXPECT_EQ(resource.bytesInUse(), before);
}

// Image pixels stay off the C heap: frame-sized blocks freed there raise its mmap threshold,
// after which every publishing thread's arena keeps freed frames.
TEST(MemoryBlock, FrameSizedDataBlocksDoNotComeFromTheCHeap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the blocks stay on the sanitizer's heap";
#endif
    // Sums bytes allocated in malloc's arenas (uordblks) and bytes in mmapped chunks (hblkhd), so
    // the check catches a frame taken from either place.
    const auto cHeapBytes = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<std::ptrdiff_t>(info.uordblks + info.hblkhd);
    };
    auto& resource = memory::memoryResources::data();
    // The frames are 307200 and 15040512 bytes; the memset touches every page so that lazily
    // mapped memory is counted too.
    for (const std::size_t frame : {std::size_t{640 * 480}, std::size_t{2448 * 2048 * 3}}) {
        const std::ptrdiff_t before = cHeapBytes();
        void* pixels = resource.allocate(frame);
        std::memset(pixels, 0x5a, frame);
        const std::ptrdiff_t grown = cHeapBytes() - before;
        resource.deallocate(pixels, frame);
        // For the small frame, the C heap may grow by less than 153600 bytes.
        EXPECT_LT(grown, static_cast<std::ptrdiff_t>(frame / 2)) << frame << " bytes";
    }
}

TEST(MemoryBlock, ASnapshotOutlivesTheBlock)
{
    std::shared_ptr<const Record> kept;
    {
        memory::MemoryBlock block(memory::memoryResources::data(), kHandler);
        // The snapshot shares ownership of the record, so it stays readable after the block is
        // destroyed.
        kept = block.readAs<Record>();
    }
    EXPECT_EQ(kept->text, "initial");
}

// Readers running against a writer see only complete committed records: text and length agree.
TEST(MemoryBlock, ReadersSeeOnlyCommittedRecords)
{
    memory::MemoryBlock block(memory::memoryResources::data(), kHandler);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> started{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            // Each reader also checks that versions never go backwards between its own reads.
            std::uint64_t lastVersion = 0;
            started.fetch_add(1);
            while (!done.load()) {
                const auto snapshot = block.read();
                const auto* record = static_cast<const Record*>(snapshot.record.get());
                if (record->text.size() != record->length || snapshot.version < lastVersion) {
                    torn.fetch_add(1);
                }
                lastVersion = snapshot.version;
            }
        });
    }
    // Writing starts only once all three readers are running, so that reads overlap commits.
    while (started.load() != 3) {
        std::this_thread::yield();
    }
    for (int i = 1; i <= 2000; ++i) {
        memory::WriteSentinel sentinel(block);
        Record& next = sentinel.placementAs<Record>();
        // Lengths cycle from 1 to 97 (i=96 gives 97, i=97 gives 1), so consecutive records differ
        // in length.
        next.text.assign(static_cast<std::size_t>(i % 97) + 1, 'a');
        // a reader that could see the placement would catch it between these two writes
        next.length = next.text.size();
        sentinel.commit(at(i));
    }
    done.store(true);
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(torn.load(), 0);
    // 2000 commits, each adding one to the starting version 0.
    EXPECT_EQ(block.read().version, 2000u);
}

// Two writers take turns: no commit is lost.
TEST(MemoryBlock, ConcurrentWritersTakeTurns)
{
    memory::MemoryBlock block(memory::memoryResources::data(), kHandler);
    // Each writer appends one "b" to a copy of the latest record, so a commit made from a stale
    // copy would drop a "b" from the final text.
    auto writer = [&] {
        for (int i = 0; i < 500; ++i) {
            memory::WriteSentinel sentinel(block);
            Record& next = sentinel.placementAs<Record>();
            next.text += "b";
            next.length = next.text.size();
            sentinel.commit(at(i));
        }
    };
    std::thread a(writer);
    std::thread b(writer);
    a.join();
    b.join();
    // 7 initial characters plus 2 writers times 500 appends gives 1007.
    EXPECT_EQ(block.readAs<Record>()->text.size(), 7u + 1000u);
}

// Records of every size class and alignment keep their bytes through copies, stay aligned, and
// give all their memory back; a copy that throws leaves nothing behind.
template <std::size_t Size, std::size_t Alignment>
struct alignas(Alignment) SizedRecord {
    // Each instantiation has its own flag; a nonzero value makes the copy constructor throw after
    // copying the bytes.
    static std::atomic<int> throwOnCopy;
    std::array<unsigned char, Size> bytes{};
    // The 0x5a fill marks a record that was built by the handler rather than copied.
    SizedRecord() { bytes.fill(0x5a); }
    SizedRecord(const SizedRecord& other) : bytes(other.bytes)
    {
        if (throwOnCopy.load() != 0) {
            throw std::runtime_error("copy failed");
        }
    }
    SizedRecord& operator=(const SizedRecord&) = default;
};
template <std::size_t Size, std::size_t Alignment>
std::atomic<int> SizedRecord<Size, Alignment>::throwOnCopy{0};

template <typename T>
class MemoryBlockRecordSizes : public ::testing::Test {};

using RecordSizes = ::testing::Types<SizedRecord<1, 1>, SizedRecord<64, 16>, SizedRecord<65, 8>, SizedRecord<256, 16>,
                                     SizedRecord<257, 1>, SizedRecord<1024, 8>, SizedRecord<1025, 16>,
                                     SizedRecord<8, 64>, SizedRecord<4096, 128>>;
// The listed types pair sizes just below and above 64, 256 and 1024 with alignments from 1 to 128.
TYPED_TEST_SUITE(MemoryBlockRecordSizes, RecordSizes);

TYPED_TEST(MemoryBlockRecordSizes, CopiesStayAlignedAndGoBack)
{
    const memory::TypedHandler<TypeParam> handler;
    auto& resource = memory::memoryResources::data();
    const std::size_t before = resource.bytesInUse();
    const std::size_t allocationsBefore = resource.allocationsInUse();
    {
        memory::MemoryBlock block(resource, handler);
        for (int i = 1; i <= 3; ++i) {
            memory::WriteSentinel sentinel(block);
            TypeParam& next = sentinel.template placementAs<TypeParam>();
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&next) % alignof(TypeParam), 0u);
            // The first placement copies the 0x5a initial record; round i copies the record
            // committed in round i-1, so round 3 sees bytes of 2.
            EXPECT_EQ(next.bytes.front(), i == 1 ? 0x5a : i - 1);
            EXPECT_EQ(next.bytes.back(), i == 1 ? 0x5a : i - 1);
            next.bytes.fill(static_cast<unsigned char>(i));
            sentinel.commit(at(i));
        }
        TypeParam::throwOnCopy = 1;
        // The sentinel copies the record in its constructor, so the throw escapes there and the
        // block keeps version 3 with bytes of 3.
        EXPECT_THROW(memory::WriteSentinel sentinel(block), std::runtime_error);
        TypeParam::throwOnCopy = 0;
        const auto record = block.template readAs<TypeParam>();
        EXPECT_EQ(record->bytes.front(), 3);
        EXPECT_EQ(record->bytes.back(), 3);
        EXPECT_EQ(block.read().version, 3u);
    }
    // Both counts returning to baseline shows that the failed copy's placement was released as
    // well.
    EXPECT_EQ(resource.bytesInUse(), before);
    EXPECT_EQ(resource.allocationsInUse(), allocationsBefore);
}

} // namespace
