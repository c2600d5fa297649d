#pragma once

#include <memory>
#include <optional>
#include <string>

#include <solvane/data/ReadHandle.h>
#include <solvane/memory/MemoryBlock.h>
#include <solvane/model/Attribute.h>
#include <solvane/model/Visitors.h>

#include "plugin/PublishedState.h"

namespace solvane::plugins::kestrovan {

// The time and the error text of a data point's last write. Every update commits, also when
// nothing changed, and raises no event.
class WriteState {
public:
    struct State {
        TimePoint writeTime = TimePoint::min();
        std::string writeError;
    };

    WriteState() noexcept = default;
    WriteState(const WriteState&) = delete;
    WriteState& operator=(const WriteState&) = delete;

    bool forEachAttribute(const solvane::model::ForEachAttributeFunction& visitor) const;
    std::optional<solvane::data::ReadHandle> makeReadHandle(const solvane::model::Attribute& attribute) const;
    void realize();

    // A successful write.
    void update(TimePoint time);
    // A failed write.
    void update(TimePoint time, ErrorText error);

    // The committed record, for tests and diagnostics.
    std::shared_ptr<const State> current() const;

private:
    solvane::memory::MemoryBlock block_;
};

}  // namespace solvane::plugins::kestrovan
