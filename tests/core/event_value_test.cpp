/*
 * Checks the event values: a default ZylEvent is empty with zero fields, and EventInternal fills a
 * device timestamp of 0 from host time and keeps an identifier that copying handles differently
 * from the public fields. FixedEventQueue holds events up to a capacity of 1000 by default. Each
 * Push beyond the capacity drops the oldest events, and a lowered capacity takes effect only at
 * the next Push.
 */
#include <gtest/gtest.h>

#include "core/EventInternal.h"
#include "core/FixedEventQueue.h"

using Vireon::ZylEvent;

TEST(ZylEvent, DefaultIsEmpty) {
    const ZylEvent event;
    EXPECT_TRUE(event.IsEmpty());
    EXPECT_STREQ(event.GetName().c_str(), "");
    EXPECT_STREQ(event.GetCameraId().c_str(), "");
    EXPECT_EQ(event.GetTimestamp(), 0u);
    EXPECT_EQ(event.GetId(), 0u);
}

TEST(ZylEvent, TimestampFallsBackToHostTime) {
    // A nonzero device timestamp is kept as is. The host timestamp is set either way.
    const EventInternal stamped("ExposureEnd", 0x9001, "dev-1", 1234);
    EXPECT_EQ(stamped.GetTimestamp(), 1234u);
    EXPECT_NE(stamped.GetHostTimestamp(), 0u);

    const EventInternal unstamped("ExposureEnd", 0x9001, "dev-1", 0);
    EXPECT_EQ(unstamped.GetTimestamp(), unstamped.GetHostTimestamp());

    // The constructor without a timestamp acts as one with 0. Here the identifier is the camera
    // id.
    const EventInternal plugged("DeviceAdded", 0x10000ADD, "dev-2");
    EXPECT_FALSE(plugged.IsEmpty());
    EXPECT_EQ(plugged.GetTimestamp(), plugged.GetHostTimestamp());
    EXPECT_STREQ(plugged.GetCameraId().c_str(), "dev-2");
    EXPECT_EQ(plugged.GetIdentifier(), "dev-2");
    EXPECT_GE(plugged.GetHostTimestamp(), unstamped.GetHostTimestamp());
}

TEST(ZylEvent, PublicCopiesKeepFieldsButNotTheKey) {
    const EventInternal source("ExposureEnd", 7, "dev-1", 99);
    const ZylEvent copy(source);
    EXPECT_FALSE(copy.IsEmpty());
    EXPECT_STREQ(copy.GetName().c_str(), "ExposureEnd");
    EXPECT_EQ(copy.GetId(), 7u);
    EXPECT_STREQ(copy.GetCameraId().c_str(), "dev-1");
    EXPECT_EQ(copy.GetTimestamp(), 99u);

    EventInternal target("DeviceRemoved", 1, "dev-9");
    // Assigning through the ZylEvent base copies the fields and host timestamp but leaves the
    // target's identifier "dev-9".
    static_cast<ZylEvent&>(target) = source;
    EXPECT_STREQ(target.GetName().c_str(), "ExposureEnd");
    EXPECT_EQ(target.GetHostTimestamp(), source.GetHostTimestamp());
    EXPECT_EQ(target.GetIdentifier(), "dev-9");

    EventInternal handedOut;
    // A whole EventInternal assignment or copy takes the source's identifier, which for this
    // source is its name.
    handedOut = source;
    EXPECT_EQ(handedOut.GetIdentifier(), "ExposureEnd");
    const EventInternal local(source);
    EXPECT_EQ(local.GetIdentifier(), "ExposureEnd");
    EXPECT_EQ(local.GetHostTimestamp(), source.GetHostTimestamp());
}

namespace {

// Takes the queue by value, so draining it leaves the caller's queue intact.
std::vector<std::uint64_t> IdsIn(FixedEventQueue queue) {
    std::vector<std::uint64_t> ids;
    while (!queue.empty()) {
        ids.push_back(queue.front()->GetId());
        queue.pop();
    }
    return ids;
}

void PushIds(FixedEventQueue& queue, std::uint64_t first, std::uint64_t last) {
    for (std::uint64_t id = first; id <= last; ++id) {
        queue.Push(std::make_shared<EventInternal>("E", id, "dev", 0));
    }
}

}  // namespace

TEST(FixedEventQueue, DropsTheOldestBeyondCapacity) {
    FixedEventQueue queue;
    EXPECT_EQ(queue.GetCapacity(), 1000u);
    queue.SetCapacity(3);
    PushIds(queue, 1, 5);
    // Capacity 3 with ids 1 to 5: pushing 4 drops 1 and pushing 5 drops 2, which leaves 3, 4 and
    // 5.
    EXPECT_EQ(IdsIn(queue), (std::vector<std::uint64_t>{3, 4, 5}));
    queue.Clear();
    EXPECT_TRUE(queue.empty());
}

TEST(FixedEventQueue, LoweredCapacityAppliesAtTheNextPush) {
    FixedEventQueue queue;
    PushIds(queue, 1, 900);
    // Lowering the capacity trims nothing yet. The push of 901 cuts the queue to the newest 10,
    // ids 892 to 901.
    queue.SetCapacity(10);
    EXPECT_EQ(queue.size(), 900u);
    PushIds(queue, 901, 901);
    std::vector<std::uint64_t> expected;
    for (std::uint64_t id = 892; id <= 901; ++id) {
        expected.push_back(id);
    }
    EXPECT_EQ(IdsIn(queue), expected);
}

// Even at capacity 0 the newest pushed event stays.
TEST(FixedEventQueue, CapacityZeroKeepsOnlyTheNewest) {
    FixedEventQueue queue;
    queue.SetCapacity(0);
    PushIds(queue, 1, 1);
    EXPECT_EQ(IdsIn(queue), (std::vector<std::uint64_t>{1}));
    PushIds(queue, 2, 3);
    EXPECT_EQ(IdsIn(queue), (std::vector<std::uint64_t>{3}));
}
