// The in-flight count sums every thread's calls, also when more threads run than there are
// cache lines to count on, and is back at zero once they have all left. A thread tells its own
// calls of one counter from those of other threads and other counters.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/lifecycle/InFlightCalls.h"

namespace {

TEST(InFlightCalls, SumsTheCallsOfEveryThread) {
    InFlightCalls calls;
    constexpr int kThreads = 40;  // more than there are lines: some threads share one
    std::atomic<int> entered{0};
    std::atomic<bool> leave{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            InFlightCalls::Scope outer(calls);
            InFlightCalls::Scope nested(calls);
            entered.fetch_add(1);
            while (!leave.load()) {
                std::this_thread::yield();
            }
        });
    }
    while (entered.load() != kThreads) {
        std::this_thread::yield();
    }
    EXPECT_EQ(calls.Total(), 2 * kThreads);
    leave = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(calls.Total(), 0);
}

TEST(InFlightCalls, TellsTheCallingThreadsOwnCalls) {
    InFlightCalls calls;
    InFlightCalls other;
    std::atomic<bool> entered{false};
    std::atomic<bool> leave{false};
    std::thread elsewhere([&] {
        InFlightCalls::Scope scope(calls);
        entered = true;
        while (!leave.load()) {
            std::this_thread::yield();
        }
    });
    while (!entered.load()) {
        std::this_thread::yield();
    }
    {
        InFlightCalls::Scope outer(calls);
        InFlightCalls::Scope between(other);
        InFlightCalls::Scope nested(calls);
        EXPECT_EQ(calls.Total(), 3);
        EXPECT_EQ(calls.OfThisThread(), 2);
        EXPECT_EQ(other.OfThisThread(), 1);
    }
    EXPECT_EQ(calls.OfThisThread(), 0);
    leave = true;
    elsewhere.join();
}

}  // namespace
