#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/lifecycle/OwnedThread.h"
#include "core/lifecycle/Waits.h"
#include "discovery/ScopedThreads.h"

namespace {

TEST(ScopedThreads, JoinsEveryStartedThreadWhenALaterStartFails) {
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    int launches = 0;
    auto launcher = [&](OwnedThread& thread, ScopedThreads::Body body) {
        if (++launches == 3) {
            go = true;  // the running workers may end only now, after the failure
            throw std::runtime_error("no thread");
        }
        thread.Start(std::move(body));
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

// The workers are the library's own threads, and the join is a wait that core/lifecycle/Waits.h
// records: a worker sees that waiting for its joiner would close a circle.
TEST(ScopedThreads, WorkersAreOwnedThreadsJoinedThroughWaits) {
    const std::thread::id joiner = std::this_thread::get_id();
    std::atomic<bool> onLibraryThread{false};
    std::atomic<bool> joinSeen{false};
    ScopedThreads threads;
    threads.Start([&] {
        onLibraryThread = OwnedThread::OnLibraryThread();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Waits::WouldCloseCircle(joiner) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        joinSeen = Waits::WouldCloseCircle(joiner);
    });
    threads.JoinAll();
    EXPECT_TRUE(onLibraryThread.load());
    EXPECT_TRUE(joinSeen.load());
}

// Where no thread may start (the process's end has begun, core/lifecycle/OwnedThread.h), the work
// still gets done, on the calling thread.
TEST(ScopedThreads, RunsABodyOnTheCallerWhenNoThreadMayStart) {
    std::vector<std::thread::id> ranOn;
    {
        ScopedThreads threads([](OwnedThread&, ScopedThreads::Body) {});
        threads.Start([&] { ranOn.push_back(std::this_thread::get_id()); });
        threads.Start([&] { ranOn.push_back(std::this_thread::get_id()); });
    }
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(2, std::this_thread::get_id()));
}

}  // namespace
