// The record of who waits for whom (core/lifecycle/Waits.h) and the library thread's owner
// (core/lifecycle/OwnedThread.h): a wait that closes a circle gives up at once, one that does not close one
// waits, a circle that a callback-return wait closes breaks at the other wait, and a thread that
// ends its own owner lets itself go.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/lifecycle/OwnedThread.h"
#include "core/lifecycle/Waits.h"
#include "waits_probe.h"

namespace {

using Kind = Waits::Kind;
using Outcome = Waits::Outcome;
using Thread = std::thread::id;

constexpr auto kLong = std::chrono::seconds(20);

// A flag that one thread waits for, through Waits, naming the thread that will set it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::atomic<Thread> opener{};

    Outcome Await(Kind kind, std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + kLong) {
        std::unique_lock<std::mutex> lock(mutex);
        return Waits::Until(
            kind, lock, changed, deadline, [this] { return open; },
            [this] { return std::vector<Thread>{opener.load()}; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Runs `body` on a thread of its own and tells its id at once.
struct Worker {
    std::promise<Thread> started;
    std::future<Outcome> outcome;

    template <class Body>
    explicit Worker(Body body) {
        std::future<Thread> id = started.get_future();
        outcome = std::async(std::launch::async, [this, body] {
            started.set_value(std::this_thread::get_id());
            return body();
        });
        self = id.get();
    }
    Thread self;
};

struct CircleCase {
    const char* name;
    int length;  // threads in the circle, the test's thread last
};

class WaitsCircle : public ::testing::TestWithParam<CircleCase> {};

// Threads 1..n-1 wait in a chain, each for the next; the test's thread, which the last one waits
// for, closes the circle: its wait gives up at once, while a deadline is far off.
TEST_P(WaitsCircle, ClosingWaitGivesUpAtOnce) {
    const int waiters = GetParam().length - 1;
    std::vector<std::unique_ptr<Gate>> gates;
    for (int i = 0; i < waiters; ++i) {
        gates.push_back(std::make_unique<Gate>());
    }
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < waiters; ++i) {
        Gate& gate = *gates[i];
        workers.push_back(std::make_unique<Worker>([&gate] { return gate.Await(Kind::MayGiveUp); }));
    }
    // Worker i waits for worker i+1; the last one for the test's thread.
    for (int i = 0; i < waiters; ++i) {
        gates[i]->opener = i + 1 < waiters ? workers[i + 1]->self : std::this_thread::get_id();
    }
    ASSERT_TRUE(WaitsForMe(workers.front()->self));
    Gate mine;
    mine.opener = workers.front()->self;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(mine.Await(Kind::MayGiveUp), Outcome::Circle);
    EXPECT_LT(std::chrono::steady_clock::now() - began, kLong / 2);
    for (auto& gate : gates) {
        gate->Open();
    }
    for (auto& worker : workers) {
        EXPECT_EQ(worker->outcome.get(), Outcome::Done);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, WaitsCircle,
                         ::testing::Values(CircleCase{"two", 2}, CircleCase{"three", 3}, CircleCase{"five", 5}),
                         [](const ::testing::TestParamInfo<CircleCase>& info) { return std::string(info.param.name); });

TEST(Waits, WaitingForItselfIsACircle) {
    Gate gate;
    gate.opener = std::this_thread::get_id();
    EXPECT_EQ(gate.Await(Kind::MayGiveUp), Outcome::Circle);
}

// A chain that does not lead back waits: until the gate opens, or until the deadline.
TEST(Waits, ChainWithoutCircleWaits) {
    Gate first;
    Gate second;
    Worker idle([&] { return second.Await(Kind::MayGiveUp); });  // waits for nobody in the chain
    Worker chained([&] { return first.Await(Kind::MayGiveUp); });
    first.opener = idle.self;
    second.opener = Thread();
    EXPECT_EQ(chained.outcome.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    first.Open();
    second.Open();
    EXPECT_EQ(chained.outcome.get(), Outcome::Done);
    EXPECT_EQ(idle.outcome.get(), Outcome::Done);

    Gate late;
    late.opener = idle.self;
    EXPECT_EQ(late.Await(Kind::MayGiveUp, std::chrono::steady_clock::now() + std::chrono::milliseconds(30)),
              Outcome::Deadline);
}

// Runs `depth` waits inside each other on the calling thread, each done at once: as a trace line
// written by a wait whose callback waits in turn.
void NestedWaits(int depth) {
    if (depth == 0) {
        return;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_lock<std::mutex> lock(mutex);
    Waits::Until(
        Kind::MayGiveUp, lock, changed, Waits::kForever,
        [depth] {
            NestedWaits(depth - 1);
            return true;
        },
        [] { return std::vector<Thread>{}; });
}

class CallbackReturnWait : public ::testing::TestWithParam<int> {};

// A callback-return wait never gives up; the circle it closes breaks at the other wait, which
// began first. Waits nested inside it (the parameter: how deep) leave it the kind it has.
TEST_P(CallbackReturnWait, BreaksTheOtherWait) {
    Gate joinGate;
    Gate callbackGate;
    std::promise<Thread> joinerId;
    std::shared_future<Thread> joinerKnown = joinerId.get_future().share();
    Worker dropper([&] {
        if (!WaitsForMe(joinerKnown.get())) {
            return Outcome::Deadline;
        }
        bool nested = false;
        std::unique_lock<std::mutex> lock(callbackGate.mutex);
        return Waits::Until(
            Kind::CallbackReturn, lock, callbackGate.changed, std::chrono::steady_clock::now() + kLong,
            [&] { return callbackGate.open; },
            [&] {
                if (!nested) {
                    nested = true;
                    NestedWaits(GetParam());
                }
                return std::vector<Thread>{callbackGate.opener.load()};
            });
    });
    joinGate.opener = dropper.self;
    Worker joiner([&] {
        const Outcome outcome = joinGate.Await(Kind::MayGiveUp);
        callbackGate.Open();  // as a thread that returns once it gave up
        return outcome;
    });
    callbackGate.opener = joiner.self;
    joinerId.set_value(joiner.self);
    EXPECT_EQ(joiner.outcome.get(), Outcome::Circle);
    EXPECT_EQ(dropper.outcome.get(), Outcome::Done);
}

INSTANTIATE_TEST_SUITE_P(NestedDepths, CallbackReturnWait, ::testing::Values(0, 1, 2));

// Two callback-return waits in a circle are the application's deadlock: neither returns early.
TEST(Waits, CallbackReturnCircleDoesNotGiveUp) {
    Gate first;
    Gate second;
    Worker one([&] { return first.Await(Kind::CallbackReturn); });
    Worker two([&] { return second.Await(Kind::CallbackReturn); });
    first.opener = two.self;
    second.opener = one.self;
    EXPECT_EQ(one.outcome.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(two.outcome.wait_for(std::chrono::milliseconds(1)), std::future_status::timeout);
    first.Open();
    second.Open();
    EXPECT_EQ(one.outcome.get(), Outcome::Done);
    EXPECT_EQ(two.outcome.get(), Outcome::Done);
}

TEST(OwnedThread, EndJoinsAFinishedBody) {
    OwnedThread thread;
    std::atomic<bool> stop{false};
    thread.Start([&] {
        while (!stop.load()) {
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(thread.Started());
    EXPECT_FALSE(thread.IsCurrent());
    stop = true;
    EXPECT_TRUE(thread.End());
    EXPECT_FALSE(thread.Started());
}

// Starts and ends from several threads at once: never two bodies at a time, never a join of a
// thread being started or joined elsewhere (ThreadSanitizer watches the owner's own members).
TEST(OwnedThread, StartsAndEndsOnSeveralThreadsAtOnce) {
    OwnedThread thread;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> starts{0};
    auto body = [&] {
        if (running.fetch_add(1) != 0) {
            ++overlaps;
        }
        std::this_thread::yield();
        --running;
    };
    std::vector<std::thread> switchers;
    for (int i = 0; i < 4; ++i) {
        switchers.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                if (thread.Start(body)) {
                    ++starts;
                }
                EXPECT_TRUE(thread.End());
            }
        });
    }
    for (std::thread& switcher : switchers) {
        switcher.join();
    }
    EXPECT_GT(starts.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(thread.Started());
}

// A Start while a thread runs, or once the owner stopped it for good, starts nothing.
TEST(OwnedThread, StartIsRefusedWhileOneRunsAndAfterAStopForGood) {
    OwnedThread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> bodies{0};
    auto body = [&] {
        ++bodies;
        while (!stop.load()) {
            std::this_thread::yield();
        }
    };
    ASSERT_TRUE(thread.Start(body));
    EXPECT_FALSE(thread.Start(body));
    thread.StopForGood();
    stop = true;
    EXPECT_TRUE(thread.End());
    EXPECT_FALSE(thread.Start(body));
    EXPECT_FALSE(thread.Started());
    EXPECT_EQ(bodies.load(), 1);
}

// The body ends its own owner: the thread lets itself go and learns it.
TEST(OwnedThread, ThreadThatEndsItsOwnerLetsItselfGo) {
    auto* owner = new OwnedThread;
    std::promise<bool> letGo;
    std::promise<void> started;
    std::future<void> ready = started.get_future();
    owner->Start([&] {
        ready.wait();
        EXPECT_FALSE(OwnedThread::WasLetGo());
        delete owner;
        letGo.set_value(OwnedThread::WasLetGo());
    });
    started.set_value();
    EXPECT_TRUE(letGo.get_future().get());
}

// The body waits for the thread that ends it: End gives up at once and lets it go.
TEST(OwnedThread, EndThatClosesACircleLetsTheThreadGo) {
    Gate gate;
    gate.opener = std::this_thread::get_id();
    std::promise<bool> letGo;
    std::promise<Thread> body;
    OwnedThread thread;
    thread.Start([&] {
        body.set_value(std::this_thread::get_id());
        gate.Await(Kind::CallbackReturn);
        letGo.set_value(OwnedThread::WasLetGo());
    });
    const Thread id = body.get_future().get();
    ASSERT_TRUE(WaitsForMe(id));
    EXPECT_FALSE(thread.End());
    EXPECT_FALSE(thread.Started());
    gate.Open();
    EXPECT_TRUE(letGo.get_future().get());
}

}  // namespace
