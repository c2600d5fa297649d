#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vireon/vireon.h"

// Proves the toolchain, the sanitizers and thread start-up work before any library test runs.
TEST(Smoke, ThreadsJoinAndShareAnAtomic) {
    std::atomic<int> counter{0};
    std::thread t([&] { counter.fetch_add(1); });
    t.join();
    EXPECT_EQ(counter.load(), 1);
}
