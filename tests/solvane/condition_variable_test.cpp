/*
 * Checks a condition variable whose waiters each hold a Tracker, in the cases where a notification
 * is most easily lost: sent before the wait, sent several times, sent between a check and the
 * wait, sent to many waiters, or sent in a long stream. Each waiting thread builds its own Tracker
 * and passes it to every wait_for, which returns true when woken and false on time-out. The tests
 * rely on a notification that comes while no wait is running being kept for that tracker's next
 * wait.
 */
#include <solvane/utils/lockFree/ConditionVariable.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using solvane::utils::lockFree::ConditionVariable;
using namespace std::chrono_literals;

// Long enough never to run out on a loaded machine; a lost notification shows as a time-out.
constexpr auto kDeadline = 10s;

TEST(ConditionVariable, NotificationWhileWaiterIsBusyWakesItsNextWait)
{
    ConditionVariable cv;
    ConditionVariable::Tracker tracker;
    // The tracker exists before the notification, so the notification is kept and the later wait
    // returns at once instead of after kDeadline.
    cv.notify_one(); // the waiter is not waiting yet
    EXPECT_TRUE(cv.wait_for(tracker, kDeadline));
}

TEST(ConditionVariable, SeveralNotificationsBeforeAWaitWakeItOnce)
{
    ConditionVariable cv;
    ConditionVariable::Tracker tracker;
    cv.notify_one();
    cv.notify_one();
    // The two notifications merge into one: this wait takes both, so the next finds nothing left
    // and times out after 20ms.
    EXPECT_TRUE(cv.wait_for(tracker, kDeadline));
    EXPECT_FALSE(cv.wait_for(tracker, 20ms));
}

TEST(ConditionVariable, WaitWithoutNotificationTimesOut)
{
    ConditionVariable cv;
    ConditionVariable::Tracker tracker;
    EXPECT_FALSE(cv.wait_for(tracker, 20ms));
}

TEST(ConditionVariable, NotificationBetweenStopCheckAndWaitIsNotLost)
{
    ConditionVariable cv;
    std::atomic<bool> stop{false};
    std::atomic<bool> checked{false};
    std::atomic<bool> woken{false};

    std::thread waiter([&] {
        ConditionVariable::Tracker tracker;
        for (;;) {
            if (stop.load()) {
                break;
            }
            // checked tells the main thread that the stop check has passed. The spin below then
            // holds the waiter until stop is set, so the notification lands after the check and
            // either before or during wait_for, and neither case may lose it.
            checked.store(true);
            // The stop request and its notification come right here, after the check.
            while (!stop.load()) {
                std::this_thread::yield();
            }
            if (!cv.wait_for(tracker, kDeadline)) {
                return; // lost: woken stays false
            }
            // After the wake the loop goes back to the stop check, sees stop and breaks.
            woken.store(true);
        }
    });
    while (!checked.load()) {
        std::this_thread::yield();
    }
    stop.store(true);
    cv.notify_one();
    waiter.join();
    EXPECT_TRUE(woken.load());
}

TEST(ConditionVariable, WaiterAsleepIsWoken)
{
    ConditionVariable cv;
    std::atomic<bool> ready{false};
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        ConditionVariable::Tracker tracker;
        // ready is set before wait_for starts, so notify_one may land just before the wait; a kept
        // notification and a woken sleeper both give 1.
        ready.store(true);
        result.store(cv.wait_for(tracker, kDeadline) ? 1 : 0);
    });
    while (!ready.load()) {
        std::this_thread::yield();
    }
    cv.notify_one();
    waiter.join();
    EXPECT_EQ(result.load(), 1);
}

TEST(ConditionVariable, NotifyAllWakesEveryWaiter)
{
    ConditionVariable cv;
    constexpr int kWaiters = 4;
    std::atomic<int> woken{0};
    std::atomic<int> started{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            ConditionVariable::Tracker tracker;
            // started counts after the tracker exists but before wait_for, so notify_all may come
            // while some waiters are not yet inside their wait; all four must still wake.
            started.fetch_add(1);
            if (cv.wait_for(tracker, kDeadline)) {
                woken.fetch_add(1);
            }
        });
    }
    while (started.load() != kWaiters) {
        std::this_thread::yield();
    }
    cv.notify_all();
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(woken.load(), kWaiters);
}

// A consumer that checks a counter and then waits sees every increment eventually, however the
// notifications interleave with its checks.
TEST(ConditionVariable, ConsumerNeverMissesTheLastNotification)
{
    ConditionVariable cv;
    constexpr int kItems = 20000;
    std::atomic<int> produced{0};
    std::atomic<bool> timedOut{false};
    std::thread consumer([&] {
        ConditionVariable::Tracker tracker;
        // Notifications may merge, so one wake can cover many increments. Only the notification
        // after the last increment must arrive; otherwise this wait times out after kDeadline and
        // timedOut is set.
        while (produced.load() < kItems) {
            if (!cv.wait_for(tracker, kDeadline)) {
                timedOut.store(true);
                return;
            }
        }
    });
    for (int i = 0; i < kItems; ++i) {
        produced.fetch_add(1);
        cv.notify_one();
    }
    consumer.join();
    EXPECT_FALSE(timedOut.load());
}

} // namespace
