#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <solvane/data/Image.h>
#include <solvane/data/Quality.h>
#include <solvane/data/ReadHandle.h>
#include <solvane/memory/MemoryBlock.h>
#include <solvane/memory/MemoryResources.h>
#include <solvane/memory/TypeHandler.h>
#include <solvane/memory/WriteSentinel.h>
#include <solvane/model/Attribute.h>
#include <solvane/model/Visitors.h>
#include <solvane/process/Event.h>

#include "plugin/ErrorCategory.h"
#include "plugin/PublishedState.h"
#include "plugin/Registration.h"

namespace solvane::plugins::kestrovan {

// What a data point last read (a double, a text or a platform image) with its update time,
// change time, quality and error; the changed event follows value, quality and error only.
// One writer at a time; readers go through the platform's read handles.
template <class T>
class ReadState {
public:
    struct State {
        TimePoint updateTime = TimePoint::min();
        T value{};
        TimePoint changeTime = TimePoint::min();
        solvane::data::Quality quality = solvane::data::Quality::kBad;
        std::string error = notConnectedText();
    };

    ReadState() noexcept : changed_(solvane::data::Direction::kRead) {}
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;

    bool forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) const {
        return visitor(solvane::model::Attribute::kUpdateTime) || visitor(solvane::model::Attribute::kChangeTime) ||
               visitor(solvane::model::Attribute::kQuality) || visitor(kErrorAttribute);
    }

    // The changed event is handed out under the owner's (the data point's) ownership.
    bool forEachEvent(const solvane::model::ForEachEventFunction& visitor, const std::shared_ptr<void>& owner) {
        return visitor(solvane::process::Event::kChanged, std::shared_ptr<solvane::process::Event>(owner, &changed_));
    }

    std::optional<solvane::data::ReadHandle> makeReadHandle(const solvane::model::Attribute& attribute) const {
        using solvane::data::ReadHandle;
        using solvane::model::Attribute;
        if (attribute == Attribute::kUpdateTime) return ReadHandle::field(block_, &State::updateTime);
        if (attribute == Attribute::kChangeTime) return ReadHandle::field(block_, &State::changeTime);
        if (attribute == Attribute::kQuality) return ReadHandle::field(block_, &State::quality);
        if (attribute == kErrorAttribute) return ReadHandle::field(block_, &State::error);
        return std::nullopt;
    }

    solvane::data::ReadHandle makeValueReadHandle() const { return solvane::data::ReadHandle::field(block_, &State::value); }

    void realize() { block_ = solvane::memory::MemoryBlock(solvane::memory::memoryResources::data(), handler()); }

    void update(TimePoint time, T value, ExtraEvents extraEvents = {}) {
        commit(time, extraEvents, [&](State& next) {
            next.value = std::move(value);
            next.quality = solvane::data::Quality::kGood;
            next.error.clear();
        });
    }

    void update(TimePoint time, ErrorText error, ExtraEvents extraEvents = {}) {
        commit(time, extraEvents, [&](State& next) {
            next.value = T{};
            next.quality = solvane::data::Quality::kBad;
            next.error.assign(error.text);
        });
    }

    // No value yet and no error: the source is there, its first value has not come (quality
    // uncertain).
    void updateAwaitingValue(TimePoint time) {
        commit(time, {}, [&](State& next) {
            next.value = T{};
            next.quality = solvane::data::Quality::kUncertain;
            next.error.clear();
        });
    }

    // The committed record, for tests and diagnostics.
    std::shared_ptr<const State> current() const { return block_.template readAs<State>(); }

private:
    static const solvane::memory::TypeHandler& handler() {
        static const solvane::memory::TypedHandler<State> typeHandler;
        return typeHandler;
    }

    // Floating point compares with != (a NaN always differs), texts by bytes, images by identity.
    static bool sameValue(const T& a, const T& b) {
        if constexpr (std::is_same_v<T, solvane::data::Image>) {
            return a.sharesPixelsWith(b);
        } else {
            return !(a != b);
        }
    }

    template <class Fill>
    void commit(TimePoint time, ExtraEvents extraEvents, Fill fill) {
        solvane::memory::WriteSentinel sentinel(block_);
        State& next = sentinel.template placementAs<State>();
        const State& previous = sentinel.template oldDataAs<State>();
        next.updateTime = time;
        fill(next);
        const bool changed = !sameValue(next.value, previous.value) || next.quality != previous.quality ||
                             next.error != previous.error;
        next.changeTime = changed ? time : previous.changeTime;
        commitWithEvents(sentinel, time, extraEvents, changed ? &changed_ : nullptr);
    }

    solvane::process::Event changed_;
    solvane::memory::MemoryBlock block_;
};

}  // namespace solvane::plugins::kestrovan
