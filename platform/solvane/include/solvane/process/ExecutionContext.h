#pragma once

#include <solvane/Export.h>
#include <solvane/data/TimeStamp.h>
#include <solvane/utils/tools/Flags.h>

#include <cstdint>

namespace solvane::process {

// The stages of the platform's execution model, in the order the platform runs them.
enum class Stage : std::uint32_t {
    kStartup = 1,
    kPreOperational = 2,
    kOperational = 4,
    kPostOperational = 8,
    kShutdown = 16,
};
using Stages = utils::tools::Flags<Stage>;

// What the platform tells a task stage about the run it belongs to.
class SOLVANE_PLUGIN_API ExecutionContext {
public:
    ExecutionContext(Stage stage, data::TimeStamp time, std::uint64_t cycle) noexcept
        : stage_(stage), time_(time), cycle_(cycle)
    {
    }

    Stage stage() const noexcept { return stage_; }
    // When the platform started this run.
    data::TimeStamp time() const noexcept { return time_; }
    // Number of the run within its stage, from 0.
    std::uint64_t cycle() const noexcept { return cycle_; }

private:
    Stage stage_;
    data::TimeStamp time_;
    std::uint64_t cycle_;
};

} // namespace solvane::process
