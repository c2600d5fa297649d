#include "core/lifecycle/ProcessEnd.h"

#include <atomic>
#include <thread>

#include "vireon/ZylException.h"

namespace {

// Plain atomics: nothing to destroy while late statics still ask.
std::atomic<bool> begun{false};
std::atomic<Waits::Clock::rep> deadline{Waits::kForever.time_since_epoch().count()};
std::atomic<std::thread::id> exitingThread{};

}  // namespace

bool ProcessEnd::Begin() {
    if (begun.load()) {
        return false;
    }
    deadline = (Waits::Clock::now() + Waits::kTeardownLimit).time_since_epoch().count();
    // Set before the end is seen to have begun, so that whoever sees it knows the exiting thread.
    std::thread::id none;
    exitingThread.compare_exchange_strong(none, std::this_thread::get_id());
    return !begun.exchange(true);
}

bool ProcessEnd::Begun() { return begun.load(); }

std::thread::id ProcessEnd::ExitingThread() { return exitingThread.load(); }

Waits::Clock::time_point ProcessEnd::Deadline() {
    return Waits::Clock::time_point(Waits::Clock::duration(deadline.load()));
}

void ProcessEnd::Refuse() { throw Vireon::NoAccessException(kEndedText); }

Waits::Clock::time_point ProcessEnd::DeadlineFromNow() {
    return Begun() ? Deadline() : Waits::Clock::now() + Waits::kTeardownLimit;
}

ProcessEnd::Step::Step() : outer(current) { current = this; }

ProcessEnd::Step::~Step() {
    current = outer;
    if (gaveUp) {
        NoteGaveUp();  // an outer step is incomplete too
    }
}
