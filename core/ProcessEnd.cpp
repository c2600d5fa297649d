#include "core/ProcessEnd.h"

#include <atomic>

namespace {

// Plain atomics: nothing to destroy while late statics still ask.
std::atomic<bool> begun{false};
std::atomic<Waits::Clock::rep> deadline{Waits::kForever.time_since_epoch().count()};

}  // namespace

bool ProcessEnd::Begin() {
    if (begun.exchange(true)) {
        return false;
    }
    deadline = (Waits::Clock::now() + kLimit).time_since_epoch().count();
    return true;
}

bool ProcessEnd::Begun() { return begun.load(); }

Waits::Clock::time_point ProcessEnd::Deadline() {
    return Waits::Clock::time_point(Waits::Clock::duration(deadline.load()));
}
