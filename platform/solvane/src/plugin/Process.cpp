/*
 * Event keeps the time of its latest raise as a nanosecond count in one atomic, next to an atomic
 * count of raises. Task gives every hook a default: a 100 ms timing, empty stages and a cyclic
 * schedule. Each startup, pre-operational, post-operational and shutdown step returns kDone at
 * once, and the operational step does nothing, so a subclass overrides only the steps it needs.
 */
#include <solvane/process/Event.h>
#include <solvane/process/Task.h>

namespace solvane::process {

void Event::raise(data::TimeStamp time) noexcept
{
    // Stored as nanoseconds since the epoch so that the time fits a single int64 atomic;
    // lastTime() converts it back.
    lastTime_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count(),
                    std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_acq_rel);
}

data::TimeStamp Event::lastTime() const noexcept
{
    const std::int64_t nanos = lastTime_.load(std::memory_order_relaxed);
    // INT64_MIN stands for no recorded time and maps to TimeStamp::min() instead of an instant.
    if (nanos == INT64_MIN) {
        return data::TimeStamp::min();
    }
    return data::TimeStamp(std::chrono::duration_cast<data::TimeStamp::duration>(std::chrono::nanoseconds(nanos)));
}

Task::~Task() = default;

Task::Timing Task::timing() const { return Timing{std::chrono::milliseconds(100)}; }
Stages Task::stages() const { return Stages(); }
Task::Schedule Task::schedule() const { return Schedule::kCyclic; }
Task::Status Task::prepareStartup(ExecutionContext&) { return Status::kDone; }
Task::Status Task::startup(ExecutionContext&) { return Status::kDone; }
Task::Status Task::finishStartup(ExecutionContext&) { return Status::kDone; }
Task::Status Task::preparePreOperational(ExecutionContext&) { return Status::kDone; }
Task::Status Task::preOperational(ExecutionContext&) { return Status::kDone; }
Task::Status Task::finishPreOperational(ExecutionContext&) { return Status::kDone; }
void Task::operational(ExecutionContext&) {}
Task::Status Task::preparePostOperational(ExecutionContext&) { return Status::kDone; }
Task::Status Task::postOperational(ExecutionContext&) { return Status::kDone; }
Task::Status Task::finishPostOperational(ExecutionContext&) { return Status::kDone; }
Task::Status Task::prepareShutdown(ExecutionContext&) { return Status::kDone; }
Task::Status Task::shutdown(ExecutionContext&) { return Status::kDone; }
Task::Status Task::finishShutdown(ExecutionContext&) { return Status::kDone; }

} // namespace solvane::process
