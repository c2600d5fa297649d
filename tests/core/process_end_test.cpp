// The end's one way to take a lock (core/lifecycle/ProcessEnd.h, core/lifecycle/OwnedMutex.h): a mutex that
// the calling thread holds itself is never waited for, whatever the deadline (the process ends from a
// callback or a trace line written under it); one that another thread holds is waited for until it
// is free or the deadline passes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "core/Locks.h"
#include "core/lifecycle/OwnedMutex.h"
#include "core/lifecycle/ProcessEnd.h"

namespace {

constexpr auto kLong = std::chrono::seconds(20);

// What the end's lock does on a thread that holds the mutex already.
struct Taken {
    bool tryLock = false;
    bool lockInStep = false;
    bool stepComplete = false;
};

template <class Mutex, class Hold>
Taken TakeWhileHeld(Mutex& mutex, Hold hold) {
    const auto held = hold(mutex);
    Taken taken;
    taken.tryLock = ProcessEnd::TryLock(mutex, Waits::kForever);
    if (taken.tryLock) {
        mutex.unlock();
    }
    ProcessEnd::Step step;
    try {
        ProcessEnd::Lock(mutex);
        taken.lockInStep = true;
        mutex.unlock();
    } catch (const ProcessEnd::GaveUp&) {
    }
    taken.stepComplete = step.Complete();
    return taken;
}

auto Exclusive = [](auto& mutex) { return std::unique_lock<std::decay_t<decltype(mutex)>>(mutex); };
auto Shared = [](auto& mutex) { return std::shared_lock<std::decay_t<decltype(mutex)>>(mutex); };

// A mutex of its own, held by `hold` while the end's lock tries to take it.
template <class Mutex, class Hold = decltype(Exclusive)>
std::function<Taken()> HeldBy(Hold hold = Exclusive) {
    return [hold] {
        Mutex mutex;
        return TakeWhileHeld(mutex, hold);
    };
}

struct SelfHoldCase {
    std::string name;
    std::function<Taken()> run;
    bool takenAgain;
};

class SelfHoldTest : public ::testing::TestWithParam<SelfHoldCase> {};

// Each case runs on a thread of its own, so that a lock blocked on its own hold fails the case
// instead of hanging the suite (that thread, and its mutex, are left behind).
TEST_P(SelfHoldTest, NeverWaitsForItsOwnHold) {
    const SelfHoldCase& c = GetParam();
    auto result = std::make_shared<std::promise<Taken>>();
    std::future<Taken> taken = result->get_future();
    std::thread([run = c.run, result] { result->set_value(run()); }).detach();
    ASSERT_EQ(taken.wait_for(kLong), std::future_status::ready) << "blocked on its own hold";
    const Taken t = taken.get();
    EXPECT_EQ(t.tryLock, c.takenAgain);
    EXPECT_EQ(t.lockInStep, c.takenAgain);
    EXPECT_EQ(t.stepComplete, c.takenAgain);
}

INSTANTIATE_TEST_SUITE_P(
    Mutexes, SelfHoldTest,
    ::testing::Values(SelfHoldCase{"OwnedMutex", HeldBy<OwnedMutex>(), false},
                      SelfHoldCase{"OwnedSharedMutexAlone", HeldBy<OwnedSharedMutex>(), false},
                      SelfHoldCase{"OwnedSharedMutexShared", HeldBy<OwnedSharedMutex>(Shared), false},
                      // A recursive mutex is taken again by its holder at once.
                      SelfHoldCase{"RecursiveMutex", HeldBy<RecursiveMutex>(), true}),
    [](const ::testing::TestParamInfo<SelfHoldCase>& info) { return info.param.name; });

// Another thread's hold is waited for: until it lets go, or until the deadline.
TEST(ProcessEndLockTest, WaitsForAnotherThreadsHoldUntilTheDeadline) {
    OwnedSharedMutex mutex;
    std::promise<void> holding;
    std::promise<void> letGo;
    std::thread holder([&] {
        const std::shared_lock<OwnedSharedMutex> shared(mutex);
        holding.set_value();
        letGo.get_future().wait();
    });
    holding.get_future().wait();
    EXPECT_FALSE(ProcessEnd::TryLock(mutex, Waits::Clock::now() + std::chrono::milliseconds(20)));
    std::future<bool> taken = std::async(std::launch::async, [&] {
        const bool locked = ProcessEnd::TryLock(mutex, Waits::Clock::now() + kLong);
        if (locked) {
            mutex.unlock();
        }
        return locked;
    });
    letGo.set_value();
    ASSERT_EQ(taken.wait_for(kLong + std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(taken.get());
    holder.join();
}

}  // namespace
