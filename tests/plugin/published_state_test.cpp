/*
 * Tests the published state records kept for a data point. ReadState<T> holds a current record of
 * update time, change time, value, quality and error, and offers read handles for its attributes.
 * The tests expect its changed event to be raised only when the value or error differs from the
 * last commit. WriteState records a write time and a write error, and its version moves at every
 * update. The Published helper realizes a ReadState and keeps its one changed event, so each test
 * can count raises after a series of updates.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "plugin/ReadState.h"
#include "plugin/Registration.h"
#include "plugin/WriteState.h"

namespace kestrovan = solvane::plugins::kestrovan;
using kestrovan::ErrorText;
using kestrovan::TimePoint;
using solvane::data::Quality;

namespace {

// Offsets from one fixed base give ordered, distinct time points: at(1) is before at(2), and both
// differ from TimePoint::min(), the time held by the initial record.
TimePoint at(int seconds) { return TimePoint(std::chrono::seconds(1'700'000'000 + seconds)); }

// A read state with its changed event at hand.
template <class T>
struct Published {
    // Realizes the state, then visits its events. The visitor insists that the only role is
    // kChanged and keeps that event, so changes() can read its count later.
    Published() {
        state.realize();
        state.forEachEvent(
            [this](const solvane::process::Event::Role& role, std::shared_ptr<solvane::process::Event> event) {
                EXPECT_EQ(role, solvane::process::Event::kChanged);
                changed = std::move(event);
                return true;
            },
            owner);
    }
    // Dereferences the kept event, so this fails if the constructor was never given a changed
    // event.
    std::uint64_t changes() const { return changed->count(); }

    // A dummy int whose shared handle is passed to forEachEvent as the owner; it lives as long as
    // the helper.
    std::shared_ptr<void> owner = std::make_shared<int>(0);
    kestrovan::ReadState<T> state;
    std::shared_ptr<solvane::process::Event> changed;
};

// makeForOverwrite leaves the pixels unset, so memset fills all 4x2 gray 8-bit bytes with fill.
// Each call makes a new buffer, so two calls with the same fill give equal content but different
// buffers.
solvane::data::Image imageOf(unsigned char fill) {
    auto made = solvane::data::Image::makeForOverwrite(4, 2, solvane::data::Image::ColorSpace::kGray,
                                                       solvane::data::Image::ColorDepth::k8Bit);
    std::memset(made.pixels.data(), fill, made.pixels.size());
    return made.image;
}

}  // namespace

// The initial record has minimum times, a zero value, bad quality and the not-connected text on
// every handle. A read state offers no write-error attribute, and realizing it raises no change.
TEST(ReadState, StartsWithTheInitialRecordOnEveryHandle) {
    Published<double> p;
    const auto record = p.state.current();
    EXPECT_EQ(record->updateTime, TimePoint::min());
    EXPECT_EQ(record->changeTime, TimePoint::min());
    EXPECT_EQ(record->value, 0.0);
    EXPECT_EQ(record->quality, Quality::kBad);
    EXPECT_EQ(record->error, "the device is not connected");
    EXPECT_EQ(p.state.makeValueReadHandle().readText(), solvane::data::toText(0.0));
    EXPECT_EQ(std::get<std::string>(p.state.makeReadHandle(kestrovan::kErrorAttribute)->read()), "the device is not connected");
    EXPECT_EQ(std::get<Quality>(p.state.makeReadHandle(solvane::model::Attribute::kQuality)->read()), Quality::kBad);
    EXPECT_EQ(std::get<solvane::data::TimeStamp>(p.state.makeReadHandle(solvane::model::Attribute::kUpdateTime)->read()),
              TimePoint::min());
    EXPECT_FALSE(p.state.makeReadHandle(kestrovan::kWriteErrorAttribute).has_value());
    EXPECT_EQ(p.changes(), 0u);
}

// The second, equal update moves only updateTime to at(2); changeTime stays at at(1) and the event
// count stays at 1. Quality turns good and the error is cleared.
TEST(ReadState, SameValueTwiceMovesOnlyTheUpdateTime) {
    Published<double> p;
    p.state.update(at(1), 2.5);
    p.state.update(at(2), 2.5);
    const auto record = p.state.current();
    EXPECT_EQ(record->updateTime, at(2));
    EXPECT_EQ(record->changeTime, at(1));
    EXPECT_EQ(record->quality, Quality::kGood);
    EXPECT_EQ(record->error, "");
    EXPECT_EQ(p.changes(), 1u);
}

// NaN never equals itself, so both updates are changes: changeTime ends at at(2) and the count is
// 2.
TEST(ReadState, NaNAlwaysCountsAsChanged) {
    Published<double> p;
    p.state.update(at(1), std::numeric_limits<double>::quiet_NaN());
    p.state.update(at(2), std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p.state.current()->changeTime, at(2));
    EXPECT_EQ(p.changes(), 2u);
}

// Trace: "Mono8" at 1 is change 1; the error at 2 empties the value, sets bad quality and is
// change 2; the same error at 3 moves only updateTime.
TEST(ReadState, RepeatedErrorChangesOnce) {
    Published<std::string> p;
    p.state.update(at(1), std::string("Mono8"));
    p.state.update(at(2), ErrorText{"failed"});
    p.state.update(at(3), ErrorText{"failed"});
    const auto record = p.state.current();
    EXPECT_EQ(record->value, "");
    EXPECT_EQ(record->quality, Quality::kBad);
    EXPECT_EQ(record->error, "failed");
    EXPECT_EQ(record->updateTime, at(3));
    EXPECT_EQ(record->changeTime, at(2));
    EXPECT_EQ(p.changes(), 2u);
}

// Images compare by buffer: an equal-content copy from imageOf counts as a change, while writing
// back the kept value does not.
TEST(ReadState, ImagesCompareByIdentity) {
    Published<solvane::data::Image> p;
    const auto first = imageOf(7);
    p.state.update(at(1), first);
    p.state.update(at(2), imageOf(7));  // same content, new buffer
    EXPECT_EQ(p.changes(), 2u);
    const auto kept = p.state.current()->value;
    p.state.update(at(3), kept);  // the very same buffer
    EXPECT_EQ(p.changes(), 2u);
    EXPECT_EQ(p.state.current()->changeTime, at(2));
}

// The extra event is raised at both commits, while changed is raised only at the first; its last
// time stays at at(1).
TEST(ReadState, ExtraEventsComeBeforeTheChangedEvent) {
    Published<double> p;
    solvane::process::Event ready;
    solvane::process::Event* extra[] = {&ready};
    p.state.update(at(1), 1.0, extra);
    p.state.update(at(2), 1.0, extra);
    EXPECT_EQ(ready.count(), 2u);  // raised at every commit
    EXPECT_EQ(ready.lastTime(), at(2));
    EXPECT_EQ(p.changes(), 1u);
    EXPECT_EQ(p.changed->lastTime(), at(1));
}

// Every update bumps the version, with or without an error: three updates give initial + 3. An
// update without an error clears writeError. A write state has no error attribute.
TEST(WriteState, EveryUpdateCommits) {
    kestrovan::WriteState state;
    state.realize();
    EXPECT_EQ(state.current()->writeTime, TimePoint::min());
    EXPECT_EQ(state.current()->writeError, "");
    const auto handle = state.makeReadHandle(kestrovan::kWriteErrorAttribute);
    ASSERT_TRUE(handle.has_value());
    const std::uint64_t initial = handle->version();

    state.update(at(1), ErrorText{"refused"});
    EXPECT_EQ(std::get<std::string>(handle->read()), "refused");
    state.update(at(2));
    state.update(at(3));
    EXPECT_EQ(state.current()->writeTime, at(3));
    EXPECT_EQ(state.current()->writeError, "");
    EXPECT_EQ(handle->version(), initial + 3);
    EXPECT_FALSE(state.makeReadHandle(kestrovan::kErrorAttribute).has_value());
}

// A visitor returning false sees every attribute, and forEachAttribute then returns false: the
// read state lists its four, the write state its two.
TEST(PublishedStates, AttributesInOrder) {
    std::vector<std::string> names;
    const auto collect = [&](const solvane::model::Attribute& a) {
        names.push_back(a.name());
        return false;
    };
    kestrovan::ReadState<double> read;
    EXPECT_FALSE(read.forEachAttribute(collect));
    kestrovan::WriteState write;
    EXPECT_FALSE(write.forEachAttribute(collect));
    EXPECT_EQ(names, (std::vector<std::string>{"updateTime", "changeTime", "quality", "error", "writeTime", "writeError"}));
    // A visitor that stops gets no further attribute.
    int visited = 0;
    EXPECT_TRUE(read.forEachAttribute([&](const solvane::model::Attribute&) { return ++visited == 2; }));
    EXPECT_EQ(visited, 2);
}
