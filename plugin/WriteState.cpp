/*
 * Keeps a data point's last write time and error text in a platform memory block and offers both
 * as readable attributes. realize must run before update or current, since it creates the block.
 * Each update fills a fresh State through a write sentinel and commits it stamped with the write
 * time.
 */
#include "plugin/WriteState.h"

#include <solvane/memory/MemoryResources.h>
#include <solvane/memory/TypeHandler.h>
#include <solvane/memory/WriteSentinel.h>

#include "plugin/Registration.h"

namespace solvane::plugins::kestrovan {
namespace {

// Tells the memory block how to construct and destroy a State.
const solvane::memory::TypedHandler<WriteState::State> kStateHandler;

}  // namespace

bool WriteState::forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) const {
    // A visitor that returns true ends the visit, so the error attribute is then not offered.
    return visitor(solvane::model::Attribute::kWriteTime) || visitor(kWriteErrorAttribute);
}

std::optional<solvane::data::ReadHandle> WriteState::makeReadHandle(const solvane::model::Attribute& attribute) const {
    if (attribute == solvane::model::Attribute::kWriteTime) return solvane::data::ReadHandle::field(block_, &State::writeTime);
    if (attribute == kWriteErrorAttribute) return solvane::data::ReadHandle::field(block_, &State::writeError);
    return std::nullopt;
}

void WriteState::realize() { block_ = solvane::memory::MemoryBlock(solvane::memory::memoryResources::data(), kStateHandler); }

void WriteState::update(TimePoint time) { update(time, ErrorText{}); }

// An empty ErrorText, as the success overload passes, leaves writeError empty.
void WriteState::update(TimePoint time, ErrorText error) {
    solvane::memory::WriteSentinel sentinel(block_);
    State& next = sentinel.placementAs<State>();
    next.writeTime = time;
    next.writeError.assign(error.text);
    // The commit is what makes the new State the one that current() and the read handles see.
    sentinel.commit(time);
}

std::shared_ptr<const WriteState::State> WriteState::current() const { return block_.readAs<State>(); }

}  // namespace solvane::plugins::kestrovan
