/*
 * Checks WorkerPool::Run in three ways. Every index from 0 to count − 1 must run exactly once,
 * with zero to seven helper threads. An exception thrown by a task must reach the caller only
 * after the other tasks have run, and the pool must still work afterwards. Several threads must be
 * able to call Run on one pool at the same time, each getting its own complete results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "WorkerPool.h"

namespace {

using TARVEX2::imageproc::WorkerPool;

TEST(WorkerPool, RunsEveryTaskOnceForEveryPoolSize) {
    // Zero helpers is included, so Run has to finish even when no helper thread exists.
    for (unsigned helpers : {0u, 1u, 3u, 7u}) {
        WorkerPool pool(helpers);
        for (std::size_t count : {std::size_t(1), std::size_t(2), std::size_t(64), std::size_t(1000)}) {
            SCOPED_TRACE(std::to_string(helpers) + " helpers, " + std::to_string(count) + " tasks");
            std::vector<std::atomic<int>> calls(count);
            pool.Run(count, [&](std::size_t i) { calls[i].fetch_add(1); });
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(calls[i].load(), 1) << "task " << i;
            }
        }
    }
}

TEST(WorkerPool, RethrowsTheFirstErrorAfterEveryTaskFinished) {
    WorkerPool pool(3);
    std::atomic<int> finished{0};
    // Indices 7, 57, 107 and 157 throw, so 4 of the 200 tasks fail and 196 count as finished.
    EXPECT_THROW(pool.Run(200,
                          [&](std::size_t i) {
                              if (i % 50 == 7) {
                                  throw std::runtime_error("task failed");
                              }
                              finished.fetch_add(1);
                          }),
                 std::runtime_error);
    // Every task that does not throw has run by the time Run returns.
    EXPECT_EQ(finished.load(), 196);
    // The pool keeps working after a failed run.
    std::atomic<int> later{0};
    pool.Run(10, [&](std::size_t) { later.fetch_add(1); });
    EXPECT_EQ(later.load(), 10);
}

TEST(WorkerPool, SeveralCallersShareOnePool) {
    WorkerPool pool(3);
    constexpr int kCallers = 4, kRuns = 50;
    constexpr std::size_t kTasks = 16;
    std::vector<std::thread> callers;
    std::vector<long> sums(kCallers, 0);
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            for (int r = 0; r < kRuns; ++r) {
                std::vector<long> parts(kTasks, 0);
                pool.Run(kTasks, [&](std::size_t i) { parts[i] = static_cast<long>(i) + 1; });
                for (long p : parts) {
                    sums[c] += p;
                }
            }
        });
    }
    for (auto& t : callers) {
        t.join();
    }
    for (int c = 0; c < kCallers; ++c) {
        // Each run adds 1 + 2 + … + 16 = 136, so 50 runs give 6800 per caller; a task from another
        // caller's run, or a lost result, changes the sum.
        EXPECT_EQ(sums[c], kRuns * long(kTasks * (kTasks + 1) / 2)) << "caller " << c;
    }
}

}  // namespace
