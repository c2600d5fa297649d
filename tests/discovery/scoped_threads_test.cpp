#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "discovery/ScopedThreads.h"

namespace {

TEST(ScopedThreads, JoinsEveryStartedThreadWhenALaterStartFails) {
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    int launches = 0;
    auto launcher = [&](ScopedThreads::Body body) {
        if (++launches == 3) {
            go = true;  // the running workers may end only now, after the failure
            throw std::runtime_error("no thread");
        }
        return std::thread(std::move(body));
    };
    auto worker = [&] {
        while (!go) {
            std::this_thread::yield();
        }
        finished.fetch_add(1);
    };
    EXPECT_THROW(
        {
            ScopedThreads threads(launcher);
            threads.Start(worker);
            threads.Start(worker);
            threads.Start(worker);
        },
        std::runtime_error);
    EXPECT_EQ(finished.load(), 2);
}

TEST(ScopedThreads, JoinAllWaitsForEveryWorker) {
    std::atomic<int> finished{0};
    ScopedThreads threads;
    for (int i = 0; i < 4; ++i) {
        threads.Start([&] { finished.fetch_add(1); });
    }
    threads.JoinAll();
    EXPECT_EQ(finished.load(), 4);
}

}  // namespace
