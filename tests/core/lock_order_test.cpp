// Lock order beyond what clang's analysis checks at build time (an order across a call, a relock or
// try-lock of a UniqueLock) is checked at run time: under ThreadSanitizer, with the options that
// the tests run with (cmake/VireonTesting.cmake), a lock-order inversion fails the test that made it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "core/Locks.h"

#if defined(__SANITIZE_THREAD__)
#define VIREON_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VIREON_TEST_UNDER_TSAN 1
#endif
#endif

namespace {

// One thread takes two locks in one order and then in the other: it cannot deadlock alone, but a
// second thread doing either could.
[[maybe_unused]] void InvertTwoLocks() {
    Mutex first;
    Mutex second;
    {
        ScopedLock<Mutex> outer(first);
        ScopedLock<Mutex> inner(second);
    }
    {
        ScopedLock<Mutex> outer(second);
        ScopedLock<Mutex> inner(first);
    }
}

TEST(LockOrderDeathTest, InversionFailsUnderThreadSanitizer) {
#ifndef VIREON_TEST_UNDER_TSAN
    GTEST_SKIP() << "lock-order inversions are found by ThreadSanitizer alone";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InvertTwoLocks();
            std::exit(0);
        },
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "lock-order-inversion");
#endif
}

}  // namespace
