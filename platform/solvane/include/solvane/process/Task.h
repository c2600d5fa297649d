#pragma once

#include <solvane/Export.h>
#include <solvane/model/Role.h>
#include <solvane/process/ExecutionContext.h>

#include <chrono>
#include <cstdint>

namespace solvane::process {

// A task of an element, run by the platform on its task threads. The platform calls only the
// operations of the stages that stages() names, each stage's operations in the order
// prepare, run, finish; the operational stage runs repeatedly, every timing().period.
class SOLVANE_PLUGIN_API Task {
public:
    using Role = model::Role;
    static const Role kReconnect; // "reconnect"

    // Outcome of a stage operation.
    enum class Status : std::uint8_t {
        kFailed = 0, // the stage failed; the platform reports it and goes on
        kDone = 1, // the stage's work is done
        kInBackground = 2, // the work was handed off and completes on its own; the platform does not wait
    };

    enum class Schedule : std::uint8_t {
        kCyclic = 0, // the operational stage runs every period
        kOnce = 1, // the operational stage runs once
    };

    struct Timing {
        std::chrono::nanoseconds period;
    };

    Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    virtual ~Task();
    // 100 ms unless overridden.
    virtual Timing timing() const;
    // The stages the task takes part in; none unless overridden.
    virtual Stages stages() const;
    // kCyclic unless overridden.
    virtual Schedule schedule() const;
    virtual Status prepareStartup(ExecutionContext& context);
    virtual Status startup(ExecutionContext& context);
    virtual Status finishStartup(ExecutionContext& context);
    virtual Status preparePreOperational(ExecutionContext& context);
    virtual Status preOperational(ExecutionContext& context);
    virtual Status finishPreOperational(ExecutionContext& context);
    virtual void operational(ExecutionContext& context);
    virtual Status preparePostOperational(ExecutionContext& context);
    virtual Status postOperational(ExecutionContext& context);
    virtual Status finishPostOperational(ExecutionContext& context);
    virtual Status prepareShutdown(ExecutionContext& context);
    virtual Status shutdown(ExecutionContext& context);
    virtual Status finishShutdown(ExecutionContext& context);
};

} // namespace solvane::process
